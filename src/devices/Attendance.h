#pragma once
// Attendance: an operator scans his badge (his user name) at a terminal of the app; the first scan of the day
// opens his shift, the next one closes it. Shifts are chains of the scan log: an opening chain of one reading,
// and a closing chain of one reading linked to it both ways.
#include <string>

#include "common/DateTime.h"
#include "common/Request.h"
#include "common/Response.h"
#include "request/RequestSetup.h"

namespace varnek::devices {

struct BadgeScanRequest : Request {
  std::string button_code;  // the button
  std::string barcode;          // the badge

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

  bool IsFinito() const { return !end.IsZero(); }

  template <class V>
  void Fields(V& v) {
    v("NomeOperatore", operator_name);
    v("Inizio", start);
    v("Fine", end);
  }
};

struct BadgeScanResponse : Response {
  Shift data;

  BadgeScanResponse() : Response(1) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Data", data);
  }
};

// The attendance work of one request.
class Attendance {
 public:
  Attendance(int user_id, std::string company) : setup_(user_id, std::move(company)) {}

  // Opens the operator's shift, or closes the one he opened today at this terminal user. Every failure is
  // rolled back and reported as "Status" "0".
  void RecordBadge(const BadgeScanRequest& request, BadgeScanResponse& response);

 private:
  // The user name that equals the badge text exactly; fails with "\"%s\" non riconosciuto".
  std::string OperatorNamed(const std::string& badge);

  request::RequestSetup setup_;
};

}  // namespace varnek::devices
