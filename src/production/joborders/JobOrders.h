#pragma once
// The job order screen of the production app: one job order at a time with its rows (the workings to be done),
// the machines, assigning the machine of a row, and opening a chain of readings for a row without scanning.
#include <functional>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/Dto.h"
#include "common/Request.h"
#include "common/Response.h"
#include "request/ArchiveWork.h"
#include "settings/Environment.h"

namespace varnek::production {

// Switches on the relay at a machine's configured address; failures are raised to the caller.
using RelaySwitchOn = std::function<void(const std::string& relay_url)>;

struct JobOrderRequest : Request {
  std::string series;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("SerDoc", series);
  }
};

// A row of the order and the state of its chain (by any operator).
struct JobOrderRowView {
  int number = 0;
  std::string description;
  int machine = 0;
  int second_machine = 0;
  int alternative_machine = 0;
  int vehicle = 0;
  bool chain_open = false;
  bool chain_closed = false;
  bool flag1 = false;  // the closing chain was confirmed with the closing option

  template <class V>
  void Fields(V& v) {
    v("NRiga", number);
    v("Descrizione", description);
    v("Macchina", machine);
    v("Macchina2", second_machine);
    v("MacchinaAlt", alternative_machine);
    v("Veicolo", vehicle);
    v("CatenaAperta", chain_open);
    v("CatenaChiusa", chain_closed);
    v("Flag1", flag1);
  }
};

struct JobOrderView {
  int id = 0;
  std::string series;
  std::string number;
  DateTime date;
  std::string customer_name;
  std::string vehicle;         // description of the first row's vehicle found
  bool own_work_open = false;  // the asking operator has an open chain on this order
  std::vector<JobOrderRowView> rows;
  std::string quote_series;

  template <class V>
  void Fields(V& v) {
    v("Id", id);
    v("SerDoc", series);
    v("NDocumento", number);
    v("DataDocumento", date, kDateOnly);
    v("RagSoc", customer_name);
    v("Veicolo", vehicle);
    v("LavInCorsoUtente", own_work_open);
    v("Righe", rows);
    v("SerDocPreventivo", quote_series);
  }
};

struct JobOrderResponse : Response {
  JobOrderView order;

  JobOrderResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Commessa", order);
  }
};

struct MachineView {
  int code = 0;
  std::string description;

  template <class V>
  void Fields(V& v) {
    v("Codice", code);
    v("Descrizione", description);
  }
};

struct MachinesResponse : Response {
  std::vector<MachineView> machines;

  MachinesResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Macchine", machines);
  }
};

// A row of an order ("SerDoc", "NRiga") and a machine.
struct OrderRowMachineRequest : Request {
  std::string series;
  int machine = 0;
  int row_number = 0;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("SerDoc", series);
    v("Macchina", machine);
    v("NRiga", row_number);
  }
};

// The handlers below are meant for the kStatusZero failure channel: a failure rolls the work back.

// The order with its rows (rows without a description left out); warns when the operator already has an open
// chain on it. Reads only.
JobOrderResponse ReadJobOrder(request::ArchiveWork& work, const JobOrderRequest& request);
MachinesResponse ListMachines(request::ArchiveWork& work, const Request& request);
// Makes the machine the row's assigned one, and the vehicle working's when that has none; warns when the
// vehicle working keeps another machine.
Response AssignRowMachine(request::ArchiveWork& work, const OrderRowMachineRequest& request);
// Writes a confirmed opening chain for the row (operator, order, machine, row), giving a row without a vehicle
// the company's generic one; once the chain is committed, switches on the machine's relay when the machine
// asks for it (a relay failure is a warning: the chain stays).
Response OpenRowChain(request::ArchiveWork& work, const RelaySwitchOn& switch_on,
                      const OrderRowMachineRequest& request);

}  // namespace varnek::production
