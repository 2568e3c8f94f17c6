#include "warehouse/GoodsInRoutes.h"

#include "host/JsonRoutes.h"
#include "warehouse/GoodsIn.h"
#include "warehouse/OrderLabels.h"
#include "warehouse/Pallets.h"

namespace varnek::warehouse {

namespace {
constexpr host::OnFailure kStatusZero = host::OnFailure::kStatusZero;
}  // namespace

void RegisterGoodsInRoutes(host::ControllerRoutes& routes, const settings::Environment& environment,
                           http::Client& print_service) {
  const settings::Environment& env = environment;
  host::Post(
      routes, "/ProponiFornitori", [&env](const SupplierWindowRequest& r) { return ProposeSuppliers(env, r); },
      kStatusZero);
  host::Post(
      routes, "/RicercaFornitori", [&env](const SupplierSearchRequest& r) { return SearchSuppliers(env, r); },
      kStatusZero);
  host::Post(
      routes, "/ProponiNDocumento", [&env](const NumberProposalRequest& r) { return ProposeNoteNumber(env, r); },
      kStatusZero);
  host::Post(
      routes, "/ProponiDocumenti", [&env](const OpenNotesRequest& r) { return ProposeOpenNotes(env, r); }, kStatusZero);
  host::Post(
      routes, "/CheckFormatoNumDoc", [&env](const NumberFormatRequest& r) { return CheckNoteNumber(env, r); },
      kStatusZero);
  host::Post(
      routes, "/SetDocumento", [&env](const SetNoteRequest& r) { return FindOrCreateNote(env, r); }, kStatusZero);
  host::Post(
      routes, "/StampaQRDoc",
      [&env, &print_service](const NoteLabelRequest& r) { return PrintNoteLabel(env, print_service, r); }, kStatusZero);
  host::Post(
      routes, "/StampaQRColliPallet",
      [&env, &print_service](const NoteLabelRequest& r) { return PrintPackageLabel(env, print_service, r); },
      kStatusZero);
}

void RegisterOrderLabelRoutes(host::ControllerRoutes& routes, const settings::Environment& environment,
                              http::Client& print_service) {
  const settings::Environment& env = environment;
  host::Post(
      routes, "/InputOrdC", [&env](const OrderRequest& r) { return ReadOrder(env, r); }, kStatusZero);
  host::Post(
      routes, "/Stampa",
      [&env, &print_service](const ArticleLabelRequest& r) { return PrintArticleLabel(env, print_service, r); },
      kStatusZero);
}

void RegisterPalletRoutes(host::ControllerRoutes& routes, const settings::Environment& environment) {
  const settings::Environment& env = environment;
  host::Post(
      routes, "/FindColPal", [&env](const PalletRequest& r) { return FindPallet(env, r); }, kStatusZero);
  host::Post(
      routes, "/DownloadAllegato", [&env](const AttachmentRequest& r) { return DownloadPalletAttachment(env, r); },
      kStatusZero);
}

}  // namespace varnek::warehouse
