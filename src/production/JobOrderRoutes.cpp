/*
 * Registers the job-order and work-correction POST routes on a controller's route table. Each
 * route hands its decoded request, with the environment, to one handler and answers with status
 * zero when the handler fails. The environment is captured by reference, so it must outlive the
 * registered routes.
 */
#include "production/JobOrderRoutes.h"

#include "host/JsonRoutes.h"
#include "production/WorkCorrection.h"

namespace varnek::production {

void RegisterJobOrderRoutes(host::ControllerRoutes& routes, const settings::Environment& environment,
                            RelaySwitchOn switch_on) {
  const settings::Environment& env = environment;
  constexpr host::OnFailure kStatusZero = host::OnFailure::kStatusZero;
  host::Post(
      routes, "/GetCommessa", [&env](const JobOrderRequest& request) { return ReadJobOrder(env, request); },
      kStatusZero);
  host::Post(
      routes, "/GetMacchine", [&env](const Request& request) { return ListMachines(env, request); }, kStatusZero);
  host::Post(
      routes, "/SetMacchinaLav",
      [&env](const OrderRowMachineRequest& request) { return AssignRowMachine(env, request); }, kStatusZero);
  host::Post(
      routes, "/ApriCatena",
      [&env, switch_on = std::move(switch_on)](const OrderRowMachineRequest& request) {
        return OpenRowChain(env, switch_on, request);
      },
      kStatusZero);
}

// Every correction route sits under "/RettLav/" and, unlike the job-order routes, needs no relay.
void RegisterWorkCorrectionRoutes(host::ControllerRoutes& routes, const settings::Environment& environment) {
  const settings::Environment& env = environment;
  constexpr host::OnFailure kStatusZero = host::OnFailure::kStatusZero;
  host::Post(
      routes, "/RettLav/CheckCatena", [&env](const ChainCheckRequest& request) { return CheckChain(env, request); },
      kStatusZero);
  host::Post(
      routes, "/RettLav/GetLavCommessa",
      [&env](const OrderRowsRequest& request) { return ListOrderRows(env, request); }, kStatusZero);
  host::Post(
      routes, "/RettLav/SetMaccLav",
      [&env](const RowMachineCorrectionRequest& request) { return CorrectRowMachine(env, request); }, kStatusZero);
}

}  // namespace varnek::production
