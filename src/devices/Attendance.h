#pragma once
// Attendance: an operator scans his badge (his user name) at a terminal of the app; the first scan of the day
// opens his shift, the next one closes it. Shifts are chains of the scan log: an opening chain of one reading,
// and a closing chain of one reading linked to it both ways.
#include <string>

#include "common/DateTime.h"
#include "common/Request.h"
#include "common/Response.h"
#include "request/ArchiveWork.h"

namespace varnek::devices {

struct BadgeScanRequest : Request {
  std::string button_code;  // the button
  std::string barcode;      // the badge

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("ControlloCodice", button_code);
    v("Barcode", barcode);
  }
};

// One shift of an operator; "Fine" stays null while the shift is open.
struct Shift {
  std::string operator_name;
  DateTime start;
  DateTime end;

  template <class V>
  void Fields(V& v) {
    v("NomeOperatore", operator_name);
    v("Inizio", start);
    v("Fine", end);
  }
};

struct BadgeScanResponse : Response {
  Shift data;

  BadgeScanResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Data", data);
  }
};

// Opens the operator's shift, or closes the one he opened today at this terminal user. Meant for the
// kStatusZero failure channel: a failure is rolled back, and what was set before it stays in the answer.
BadgeScanResponse RecordBadge(request::ArchiveWork& work, const BadgeScanRequest& request);

}  // namespace varnek::devices
