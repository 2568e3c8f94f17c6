/*
 * Registers the POST routes of two screens through request::FamilyRoutes, each naming its handler,
 * whether it reads or writes the archive, and that a failure answers with status zero. The job
 * order screen connects with its own failure texts; the work correction screen uses the shared
 * production texts.
 */
#include "production/joborders/JobOrderRoutes.h"

#include "production/ProductionRoutes.h"
#include "production/chains/WorkCorrection.h"
#include "request/FamilyRoutes.h"

namespace varnek::production {

namespace {

// The job order screen words a database that does not open its own way.
constexpr request::ConnectionTexts kJobOrderConnectionTexts{"Fallita connessione USER.FDB\r\n",
                                                            "Fallita connessione DB Archivio: "};

}  // namespace

using request::Access;
using request::ArchiveWork;
using request::OnFailure;

void RegisterJobOrderRoutes(host::ControllerRoutes& controller, const settings::Environment& environment,
                            RelaySwitchOn switch_on) {
  request::FamilyRoutes routes(controller, environment, kJobOrderConnectionTexts);
  routes.Post("/GetCommessa", ReadJobOrder, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/GetMacchine", ListMachines, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/SetMacchinaLav", AssignRowMachine, Access::kWrite, OnFailure::kStatusZero);
  // The lambda takes switch_on by move, so the route owns it and hands it by reference to
  // OpenRowChain on every call.
  routes.Post(
      "/ApriCatena",
      [switch_on = std::move(switch_on)](ArchiveWork& work, const OrderRowMachineRequest& request) {
        return OpenRowChain(work, switch_on, request);
      },
      Access::kWrite, OnFailure::kStatusZero);
}

void RegisterWorkCorrectionRoutes(host::ControllerRoutes& controller, const settings::Environment& environment) {
  request::FamilyRoutes routes(controller, environment, kProductionConnectionTexts);
  // These three routes follow the same request pattern as the job order screen, differing only in
  // connection texts and handlers.
  routes.Post("/RettLav/CheckCatena", CheckChain, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/RettLav/GetLavCommessa", ListOrderRows, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/RettLav/SetMaccLav", CorrectRowMachine, Access::kWrite, OnFailure::kStatusZero);
}

}  // namespace varnek::production
