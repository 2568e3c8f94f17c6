#pragma once
// The agenda settings screen of the app: the user's settings, saving them, and the operators and lines to
// choose from. Failures are answered "Status" "0" with the work rolled back.
#include <string>
#include <vector>

#include "agenda/Agenda.h"
#include "common/Request.h"
#include "common/Response.h"
#include "host/Routes.h"
#include "request/ArchiveWork.h"
#include "settings/Environment.h"

namespace varnek::agenda {

struct AgendaSettingsResponse : Response {
  AgendaSettings data;  // all empty when the user has none

  AgendaSettingsResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Data", data);
  }
};

struct SaveAgendaSettingsRequest : Request {
  AgendaSettings data;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Data", data);
  }
};

struct AgendaOperatorRequest : Request {
  std::string operator_name;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Operatore", operator_name);
  }
};

struct AgendaOperatorsResponse : Response {
  std::vector<AgendaOperator> operators;

  AgendaOperatorsResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Operatori", operators);
  }
};

struct AgendaLinesResponse : Response {
  std::vector<AgendaLine> lines;

  AgendaLinesResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Linee", lines);
  }
};

AgendaSettingsResponse LoadAgendaSettings(request::ArchiveWork& work, const Request& request);
// Saves the row of the settings' user code, which may be another user's (the change is logged).
Response SaveAgendaSettings(request::ArchiveWork& work, const SaveAgendaSettingsRequest& request);
// Every operator without "Operatore"; the recipients that operator may address with it.
AgendaOperatorsResponse ListAgendaOperators(request::ArchiveWork& work, const AgendaOperatorRequest& request);
AgendaLinesResponse ListAgendaLines(request::ArchiveWork& work, const AgendaOperatorRequest& request);

// "/BaseScan2Foto/Agenda/LoadConf", "/SaveConf", "/GetOperatori" and "/GetLinee": registered below the photo
// routes, where the app's settings screen finds them.
void RegisterAgendaSettingsRoutes(host::ControllerRoutes& controller, const settings::Environment& environment);

}  // namespace varnek::agenda
