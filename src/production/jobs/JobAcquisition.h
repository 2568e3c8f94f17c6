#pragma once
// Job acquisition: the job file of an order is fetched from the service beside a machine's software and stored
// in the customer's folder under the routing root of the scanning button; a stored job can be handed back to a
// machine. Every transfer leaves one entry in the light log, and the stored files are listed from there.
#include <optional>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/Request.h"
#include "common/Response.h"
#include "db/Transaction.h"
#include "host/http/Client.h"
#include "production/jobs/JobFiles.h"
#include "request/ArchiveWork.h"
#include "settings/Environment.h"

namespace varnek::production {

// The key in section CONFIG of ParametriVarnek.ini with the address of the machine-side service.
inline constexpr const char* kMachineServiceUrlKey = "VarnekAddURL";

// A stored job file as the list answers it: its light-log entry, the entry's time and the stored name.
struct JobFileItem {
  int id = 0;
  DateTime timestamp;
  std::string name;

  template <class V>
  void Fields(V& v) {
    v("Id", id);
    v("DataOra", timestamp);
    v("Nome", name);
  }
};

struct OrderJobs {
  CustomerItem customer;
  std::vector<JobFileItem> files;
};

// The work on one order's jobs, for one request, in the request's work on the company archive. A transfer's
// light-log entry is committed as soon as it is written, also after a failed transfer so that the entry stays.
class JobAcquisition {
 public:
  // `situation_code` 0 stands for the user's own (INFO2); `button_code` is the scanning button, whose control row
  // gives the routing rule and the root folder. The environment gives the settings file and the clock.
  JobAcquisition(request::ArchiveWork& work, http::Client& outside, int situation_code, std::string button_code);

  // Fetches the order's job from the service and stores it in the customer's folder (data rule 6). A failure
  // is recorded in the light log and raised.
  void ExportJob(const std::string& order_code);
  // The checks an import of the order's jobs needs (data rule 7): the button's routing, the order and its
  // customer. Fails (OperationError) with the reason.
  void ValidateJobImport(const std::string& order_code);
  // The order's customer and its stored exports whose files still exist, oldest first.
  OrderJobs FindJobs(const std::string& order_code);
  // Hands the stored export of a light-log entry to the service. A failure is recorded in the light log and
  // raised.
  void ImportJob(const std::string& order_code, int log_id);

 private:
  // The service of ParametriVarnek.ini; fails when the address is not set.
  MachineService Service() const;
  // The button's root folder after checking that the button files by job order and the folder exists.
  std::string CheckedRoot();

  request::ArchiveWork& work_;
  const settings::Environment& environment_;
  http::Client& outside_;
  int user_code_;
  db::Transaction& transaction_;
  int situation_code_;
  std::string button_code_;
};

// "/QimData/AcqNuvik/FindLavori" ("CodiceSituazione" is read and not used: the user's own counts).
struct JobListRequest : Request {
  std::string order_code;
  int situation_code = 0;
  std::string button_code;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("SerDoc", order_code);
    v("CodiceSituazione", situation_code);
    v("ControlloCodice", button_code);
  }
};

// "/QimData/AcqNuvik/ImportLavoro": the light-log entry of the export to hand to the machine.
struct JobImportRequest : JobListRequest {
  int log_id = 0;

  template <class V>
  void Fields(V& v) {
    JobListRequest::Fields(v);
    v("IdLogFile", log_id);
  }
};

// "Cliente" is null when the list failed.
struct JobListResponse : Response {
  std::optional<CustomerItem> customer;
  std::vector<JobFileItem> files;

  JobListResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Cliente", customer);
    v("Files", files);
  }
};

// The routes; meant for the kStatusZero failure channel.
JobListResponse ListOrderJobs(request::ArchiveWork& work, http::Client& outside, const JobListRequest& request);
Response SendJobToMachine(request::ArchiveWork& work, http::Client& outside, const JobImportRequest& request);

}  // namespace varnek::production
