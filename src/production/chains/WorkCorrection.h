#pragma once
// Work correction under the four-reading chain (operator, job order, machine, order row): after the first three
// readings the app asks which rows of the order fit the machine and whether the operator is closing a chain, and
// it may move a row to the machine actually in use.
#include <string>
#include <vector>

#include "common/Request.h"
#include "common/Response.h"
#include "request/ArchiveWork.h"
#include "settings/Environment.h"

namespace varnek::production {

// A row of a job order as the app offers it: its number, description and barcode.
struct OrderRowChoice {
  int number = 0;
  std::string description;
  std::string barcode;

  template <class V>
  void Fields(V& v) {
    v("NRiga", number);
    v("Descrizione", description);
    v("Barcode", barcode);
  }
};

struct ChainCheckRequest : Request {
  std::string operator_name;  // DATO1 of the operator's chains

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("NomeUtente", operator_name);
  }
};

struct ChainCheckResponse : Response {
  int order_id = 0;
  int machine = 0;
  bool closing = false;
  OrderRowChoice row_to_close;  // empty when none

  ChainCheckResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("IdCommessa", order_id);
    v("CodiceMacchina", machine);
    v("Chiusura", closing);
    v("LavDaChiudere", row_to_close);
  }
};

struct OrderRowsRequest : Request {
  int order_id = 0;
  int machine = 0;
  bool machine_assigned = false;  // list the rows of the machine, else the rows without any machine

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("IdCommessa", order_id);
    v("CodiceMacchina", machine);
    v("MacchinaAssegnata", machine_assigned);
  }
};

struct OrderRowsResponse : Response {
  int with_machine = 0;
  int without_machine = 0;
  std::vector<OrderRowChoice> rows;

  OrderRowsResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("TotConMacc", with_machine);
    v("TotSenzaMacc", without_machine);
    v("Lavorazioni", rows);
  }
};

struct RowMachineCorrectionRequest : Request {
  int order_id = 0;
  int machine = 0;
  int row_number = 0;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("IdCommessa", order_id);
    v("CodiceMacchina", machine);
    v("NRiga", row_number);
  }
};

// The handlers below are meant for the kStatusZero failure channel.

// Whether the operator's entering readings would close one of his open chains, the order and machine they name
// and, when closing, the row of the open chain. Reads only; the operator name only narrows the search among the
// caller's own chains.
ChainCheckResponse CheckChain(request::ArchiveWork& work, const ChainCheckRequest& request);
// The workable rows of the order that fit the machine, or those without any machine.
OrderRowsResponse ListOrderRows(request::ArchiveWork& work, const OrderRowsRequest& request);
// Moves a row (with its vehicle working, when that has no machine yet) to the machine.
Response CorrectRowMachine(request::ArchiveWork& work, const RowMachineCorrectionRequest& request);

}  // namespace varnek::production
