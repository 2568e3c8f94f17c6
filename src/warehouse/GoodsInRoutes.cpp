/*
 * Registers the POST routes of three request families, each route pairing a path with its handler,
 * an access mode and the kStatusZero failure channel. Only SetDocumento and StampaQRColliPallet
 * ask for kWrite, as their handlers insert note or package rows; every other route only reads. The
 * print routes capture print_service by reference, so the client must outlive the registered
 * routes.
 */
#include "warehouse/GoodsInRoutes.h"

#include "request/FamilyRoutes.h"
#include "warehouse/GoodsIn.h"
#include "warehouse/OrderLabels.h"
#include "warehouse/Pallets.h"

namespace varnek::warehouse {

using request::Access;
using request::ArchiveWork;
using request::OnFailure;

void RegisterGoodsInRoutes(host::ControllerRoutes& controller, const settings::Environment& environment,
                           http::Client& print_service) {
  request::FamilyRoutes routes(controller, environment);
  routes.Post("/ProponiFornitori", ProposeSuppliers, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/RicercaFornitori", SearchSuppliers, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/ProponiNDocumento", ProposeNoteNumber, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/ProponiDocumenti", ProposeOpenNotes, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/CheckFormatoNumDoc", CheckNoteNumber, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/SetDocumento", FindOrCreateNote, Access::kWrite, OnFailure::kStatusZero);
  // The lambda adapts the three-argument print handler to the two-argument shape the route takes,
  // supplying the shared client.
  routes.Post(
      "/StampaQRDoc",
      [&print_service](ArchiveWork& work, const NoteLabelRequest& r) { return PrintNoteLabel(work, print_service, r); },
      Access::kRead, OnFailure::kStatusZero);
  routes.Post(
      "/StampaQRColliPallet",
      [&print_service](ArchiveWork& work, const NoteLabelRequest& r) {
        return PrintPackageLabel(work, print_service, r);
      },
      Access::kWrite, OnFailure::kStatusZero);
}

void RegisterOrderLabelRoutes(host::ControllerRoutes& controller, const settings::Environment& environment,
                              http::Client& print_service) {
  request::FamilyRoutes routes(controller, environment);
  routes.Post("/InputOrdC", ReadOrder, Access::kRead, OnFailure::kStatusZero);
  routes.Post(
      "/Stampa",
      [&print_service](ArchiveWork& work, const ArticleLabelRequest& r) {
        return PrintArticleLabel(work, print_service, r);
      },
      Access::kRead, OnFailure::kStatusZero);
}

// Neither pallet route prints, so this family takes no print client.
void RegisterPalletRoutes(host::ControllerRoutes& controller, const settings::Environment& environment) {
  request::FamilyRoutes routes(controller, environment);
  routes.Post("/FindColPal", FindPallet, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/DownloadAllegato", DownloadPalletAttachment, Access::kRead, OnFailure::kStatusZero);
}

}  // namespace varnek::warehouse
