/*
 * Registers the POST routes for acquiring jobs from machines and for moving machine files between
 * the server and the machines. Each route passes its decoded request, with the environment and
 * sometimes the outside HTTP client, to one handler and answers with status zero on failure. The
 * environment and the client are both captured by reference, so both must outlive the routes. The
 * job routes share the "/AcqNuvik/" prefix; the file routes don't.
 */
#include "production/JobRoutes.h"

#include "host/JsonRoutes.h"
#include "production/JobAcquisition.h"
#include "production/MachineFiles.h"

namespace varnek::production {

void RegisterJobAcquisitionRoutes(host::ControllerRoutes& routes, const settings::Environment& environment,
                                  http::Client& outside) {
  const settings::Environment& env = environment;
  constexpr auto kStatusZero = host::OnFailure::kStatusZero;
  host::Post(
      routes, "/AcqNuvik/FindLavori",
      [&env, &outside](const JobListRequest& request) { return ListOrderJobs(env, outside, request); }, kStatusZero);
  host::Post(
      routes, "/AcqNuvik/ImportLavoro",
      [&env, &outside](const JobImportRequest& request) { return SendJobToMachine(env, outside, request); },
      kStatusZero);
}

void RegisterMachineFileRoutes(host::ControllerRoutes& routes, const settings::Environment& environment,
                               http::Client& outside) {
  const settings::Environment& env = environment;
  constexpr auto kStatusZero = host::OnFailure::kStatusZero;
  host::Post(
      routes, "/InputOrdC", [&env](const OrderRequest& request) { return FindOrder(env, request); }, kStatusZero);
  // Here "/GetMacchine" is answered by the transfer-machine list, not by the job-order machine
  // list.
  host::Post(
      routes, "/GetMacchine", [&env](const Request& request) { return ListTransferMachines(env, request); },
      kStatusZero);
  host::Post(
      routes, "/GetFiles", [&env](const MachineFileRequest& request) { return ListMachineFiles(env, request); },
      kStatusZero);
  // "/ToSrv" copies a machine's export onto the server and "/FromSrv" sends a stored file back,
  // both through `outside`.
  host::Post(
      routes, "/ToSrv",
      [&env, &outside](const MachineFileRequest& request) { return FetchFromMachine(env, outside, request); },
      kStatusZero);
  host::Post(
      routes, "/FromSrv",
      [&env, &outside](const MachineFileRequest& request) { return SendToMachine(env, outside, request); },
      kStatusZero);
}

}  // namespace varnek::production
