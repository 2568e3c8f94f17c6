/*
 * Binds the job-acquisition and machine-file handlers to their paths, with one FamilyRoutes per
 * family. Each route posts its body to one handler with read or write access and the kStatusZero
 * failure channel. Handlers that call a machine's service reach the shared outside client through
 * lambdas that capture it by reference, so the client must outlive the registered routes. The
 * other handlers are passed as plain functions.
 */
#include "production/jobs/JobRoutes.h"

#include "production/jobs/JobAcquisition.h"
#include "production/jobs/MachineFiles.h"
#include "request/FamilyRoutes.h"

namespace varnek::production {

using request::Access;
using request::ArchiveWork;
using request::OnFailure;

void RegisterJobAcquisitionRoutes(host::ControllerRoutes& controller, const settings::Environment& environment,
                                  http::Client& outside) {
  request::FamilyRoutes routes(controller, environment);
  routes.Post(
      "/AcqNuvik/FindLavori",
      [&outside](ArchiveWork& work, const JobListRequest& request) { return ListOrderJobs(work, outside, request); },
      Access::kRead, OnFailure::kStatusZero);
  // ImportLavoro is kWrite, so its work is committed when the handler returns. FindLavori only
  // reads, and its snapshot is rolled back.
  routes.Post(
      "/AcqNuvik/ImportLavoro",
      [&outside](ArchiveWork& work, const JobImportRequest& request) {
        return SendJobToMachine(work, outside, request);
      },
      Access::kWrite, OnFailure::kStatusZero);
}

void RegisterMachineFileRoutes(host::ControllerRoutes& controller, const settings::Environment& environment,
                               http::Client& outside) {
  request::FamilyRoutes routes(controller, environment);
  routes.Post("/InputOrdC", FindOrder, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/GetMacchine", ListTransferMachines, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/GetFiles", ListMachineFiles, Access::kRead, OnFailure::kStatusZero);
  // ToSrv stores a file on the server and FromSrv sends one to the machine. Both are kWrite
  // because each records its transfer in the light log.
  routes.Post(
      "/ToSrv",
      [&outside](ArchiveWork& work, const MachineFileRequest& request) {
        return FetchFromMachine(work, outside, request);
      },
      Access::kWrite, OnFailure::kStatusZero);
  routes.Post(
      "/FromSrv",
      [&outside](ArchiveWork& work, const MachineFileRequest& request) {
        return SendToMachine(work, outside, request);
      },
      Access::kWrite, OnFailure::kStatusZero);
}

}  // namespace varnek::production
