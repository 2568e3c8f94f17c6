#pragma once
// Attendance: an operator scans his badge (his user name) at a terminal of the app; the first scan of the day
// opens his shift, the next one closes it. Shifts are chains of the scan log: an opening chain of one reading,
// and a closing chain of one reading linked to it both ways.
#include <string>

#include "common/DateTime.h"
#include "common/Request.h"
#include "common/Response.h"
#include "config/RequestContext.h"

namespace varnek {

struct TQimPresenzeInputOperatoreRequest : TRequest {
  std::string ControlloCodice;  // the button
  std::string Barcode;          // the badge

  template <class V>
  void fields(V& v) {
    TRequest::fields(v);
    v("ControlloCodice", ControlloCodice);
    v("Barcode", Barcode);
  }
};

// One shift of an operator; "Fine" stays null while the shift is open.
struct TTurnoDTO {
  std::string NomeOperatore;
  TDateTime Inizio;
  TDateTime Fine;

  bool IsFinito() const { return !Fine.IsZero(); }

  template <class V>
  void fields(V& v) {
    v("NomeOperatore", NomeOperatore);
    v("Inizio", Inizio);
    v("Fine", Fine);
  }
};

struct TQimPresenzeInputOperatoreResponse : TResponse {
  TTurnoDTO Data;

  TQimPresenzeInputOperatoreResponse() : TResponse(1) {}

  template <class V>
  void fields(V& v) {
    TResponse::fields(v);
    v("Data", Data);
  }
};

// The attendance work of one request.
class TQimPresenzeComponent {
 public:
  TQimPresenzeComponent(int utenteId, std::string ditta) : FContesto(utenteId, std::move(ditta)) {}

  // Opens the operator's shift, or closes the one he opened today at this terminal user. Every failure is
  // rolled back and reported as "Status" "0".
  void InputOperatore(const TQimPresenzeInputOperatoreRequest& request, TQimPresenzeInputOperatoreResponse& response);

 private:
  // The user name that equals the badge text exactly; fails with "\"%s\" non riconosciuto".
  std::string NomeOperatore(const std::string& badge);

  TRequestContext FContesto;
};

}  // namespace varnek
