/*
 * Registers the production data-input routes through a FamilyRoutes helper. Each route states
 * whether it needs read or write access, and all of them answer with status zero on failure. One
 * OperatorLocks instance is shared by the reading-input, chain-closing and chain-reopening routes,
 * so those requests take turns per operator. The relay switch-off is shared by the closing route,
 * and the outside client is captured by reference, so it must outlive the routes.
 */
#include "production/ProductionRoutes.h"

#include <memory>

#include "production/chains/DataInput.h"
#include "production/chains/OperatorLocks.h"
#include "request/FamilyRoutes.h"

namespace varnek::production {

using request::Access;
using request::ArchiveWork;
using request::OnFailure;

void RegisterDataInputRoutes(host::ControllerRoutes& controller, const settings::Environment& environment,
                             http::Client& outside, RelaySwitchOff switch_off) {
  // A single lock table captured by three closures: scans, closes and reopens of one operator wait
  // for each other across all three routes.
  auto locks = std::make_shared<OperatorLocks>();
  // Moved into a shared_ptr so the closing route's closure holds one instance for its whole
  // lifetime.
  auto relay = std::make_shared<RelaySwitchOff>(std::move(switch_off));
  request::FamilyRoutes routes(controller, environment, kProductionConnectionTexts);
  routes.Post(
      "/InputDato",
      [&outside, locks](ArchiveWork& work, const ReadingRequest& request) {
        return InputReading(work, outside, *locks, request);
      },
      Access::kWrite, OnFailure::kStatusZero);
  routes.Post(
      "/InputNote",
      [&outside](ArchiveWork& work, const NoteRequest& request) { return InputNote(work, outside, request); },
      Access::kWrite, OnFailure::kStatusZero);
  // Plain handler functions need no captured state; these read-only routes take Access::kRead.
  routes.Post("/OutputNote", OutputNote, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/GetImpostazioni", ReadSettings, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/SetImpostazioni", StoreSettings, Access::kWrite, OnFailure::kStatusZero);
  routes.Post("/Chiusura/GetCateneAperte", ListOpenChains, Access::kRead, OnFailure::kStatusZero);
  routes.Post(
      "/Chiusura/ChiudiCatena",
      [locks, relay](ArchiveWork& work, const ChainRequest& request) {
        return CloseChain(work, *locks, *relay, request);
      },
      Access::kWrite, OnFailure::kStatusZero);
  routes.Post("/Riapertura/GetCateneChiuse", ListClosedChains, Access::kRead, OnFailure::kStatusZero);
  routes.Post(
      "/Riapertura/ApriCatena",
      [locks](ArchiveWork& work, const ChainRequest& request) { return ReopenChain(work, *locks, request); },
      Access::kWrite, OnFailure::kStatusZero);
}

}  // namespace varnek::production
