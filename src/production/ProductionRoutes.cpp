#include "production/ProductionRoutes.h"

#include <memory>

#include "host/JsonRoutes.h"
#include "production/DataInput.h"
#include "production/OperatorLocks.h"

namespace varnek::production {

void RegisterDataInputRoutes(host::ControllerRoutes& routes, const settings::Environment& environment,
                             http::Client& outside, RelaySwitchOff switch_off) {
  const settings::Environment& env = environment;
  auto locks = std::make_shared<OperatorLocks>();
  auto relay = std::make_shared<RelaySwitchOff>(std::move(switch_off));
  constexpr auto kStatusZero = host::OnFailure::kStatusZero;

  host::Post(
      routes, "/InputDato",
      [&env, &outside, locks](const ReadingRequest& request) { return InputReading(env, outside, *locks, request); },
      kStatusZero);
  host::Post(
      routes, "/InputNote", [&env, &outside](const NoteRequest& request) { return InputNote(env, outside, request); },
      kStatusZero);
  host::Post(
      routes, "/OutputNote", [&env](const Request& request) { return OutputNote(env, request); }, kStatusZero);
  host::Post(
      routes, "/GetImpostazioni", [&env](const Request& request) { return ReadSettings(env, request); }, kStatusZero);
  host::Post(
      routes, "/SetImpostazioni", [&env](const SettingsRequest& request) { return StoreSettings(env, request); },
      kStatusZero);
  host::Post(
      routes, "/Chiusura/GetCateneAperte",
      [&env](const ChainListRequest& request) { return ListOpenChains(env, request); }, kStatusZero);
  host::Post(
      routes, "/Chiusura/ChiudiCatena",
      [&env, locks, relay](const ChainRequest& request) { return CloseChain(env, *locks, *relay, request); },
      kStatusZero);
  host::Post(
      routes, "/Riapertura/GetCateneChiuse",
      [&env](const ChainListRequest& request) { return ListClosedChains(env, request); }, kStatusZero);
  host::Post(
      routes, "/Riapertura/ApriCatena",
      [&env, locks](const ChainRequest& request) { return ReopenChain(env, *locks, request); }, kStatusZero);
}

}  // namespace varnek::production
