#pragma once
// Job files moved between the server and a chosen machine for a customer order: the app scans the order, picks a
// machine, fetches the machine's job file for the order onto the server or sends a fetched one to the machine,
// and lists what was fetched. Each machine names its own service and file-handling mode; every transfer is
// recorded in the light log.
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/Dto.h"
#include "common/Request.h"
#include "common/Response.h"
#include "host/http/Client.h"
#include "production/joborders/JobOrders.h"
#include "production/jobs/JobFiles.h"
#include "request/ArchiveWork.h"
#include "settings/Environment.h"

namespace varnek::production {

// "/QimFile/InputOrdC".
struct OrderRequest : Request {
  std::string order_code;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("SerDoc", order_code);
  }
};

struct OrderItem {
  int id = 0;
  std::string series_code;
  DateTime date;
  std::string number;
  CustomerItem customer;

  template <class V>
  void Fields(V& v) {
    v("Id", id);
    v("SerDoc", series_code);
    v("Data", date, kDateOnly);
    v("Numero", number);
    v("Cliente", customer);
  }
};

struct OrderResponse : Response {
  OrderItem data;

  OrderResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Data", data);
  }
};

// "/QimFile/GetFiles", "/ToSrv", "/FromSrv" ("IdLogFile" only for the last). "CodiceSituazione" is read and not
// used: the user's own counts.
struct MachineFileRequest : Request {
  int situation_code = 0;
  std::string button_code;
  std::string order_code;
  int machine_number = 0;
  int log_id = 0;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("CodiceSituazione", situation_code);
    v("ControlloCodice", button_code);
    v("SerDoc", order_code);
    v("NrMacchina", machine_number);
    v("IdLogFile", log_id);
  }
};

// A fetched file: its light-log entry, the entry's time as ISO 8601 text (empty for none), the stored name.
struct MachineFileItem {
  int id = 0;
  std::string timestamp;
  std::string name;

  template <class V>
  void Fields(V& v) {
    v("Id", id);
    v("DataOra", timestamp);
    v("Nome", name);
  }
};

struct MachineFilesResponse : Response {
  std::vector<MachineFileItem> files;

  MachineFilesResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Files", files);
  }
};

// The routes; meant for the kStatusZero failure channel. Nothing but the transfers writes; a transfer is committed
// with its light-log entry.
OrderResponse FindOrder(request::ArchiveWork& work, const OrderRequest& request);
// "/QimFile/GetMacchine": the same machine list as the job-order routes answer.
MachinesResponse ListTransferMachines(request::ArchiveWork& work, const Request& request);
MachineFilesResponse ListMachineFiles(request::ArchiveWork& work, const MachineFileRequest& request);
// Fetches the machine's job file of the order into the order's folder under the customer's.
Response FetchFromMachine(request::ArchiveWork& work, http::Client& outside, const MachineFileRequest& request);
// Sends a fetched file to the machine. A failed transfer is recorded in the light log and answered.
Response SendToMachine(request::ArchiveWork& work, http::Client& outside, const MachineFileRequest& request);

}  // namespace varnek::production
