/*
 * Handlers behind the agenda settings routes: each builds an Agenda over the work's transaction,
 * reads or writes through it, and returns a response that starts as a success. The registration at
 * the end ties each handler to its path with read or write access. It also sets the status-zero
 * failure answer.
 */
#include "agenda/AgendaSettingsRoutes.h"

#include <spdlog/spdlog.h>

#include "db/TextFit.h"
#include "request/FamilyRoutes.h"

namespace varnek::agenda {

namespace {

using request::Access;
using request::OnFailure;

constexpr const char* kSettingsTable = "VARNEK_INI_AGENDA";

}  // namespace

AgendaSettingsResponse LoadAgendaSettings(request::ArchiveWork& work, const Request&) {
  AgendaSettingsResponse response;
  Agenda agenda(work.transaction());
  if (auto settings = agenda.LoadSettings(work.user().user_code)) response.data = *settings;
  return response;
}

Response SaveAgendaSettings(request::ArchiveWork& work, const SaveAgendaSettingsRequest& request) {
  AgendaSettings settings = request.data;
  Agenda agenda(work.transaction());
  // The fit check on the settings table runs before Save, so anything it raises comes before any
  // row is written.
  db::RequireTextsFit(work.transaction(), kSettingsTable, settings);
  // Save is given the acting user's name, whatever user code the settings themselves carry.
  agenda.Save(settings, work.user().user_name);
  if (settings.user_code != work.user().user_code)
    spdlog::info("Agenda settings of user {} saved by user {}", settings.user_code, work.user().user_code);
  return Response(Outcome::kSuccess);
}

AgendaOperatorsResponse ListAgendaOperators(request::ArchiveWork& work, const AgendaOperatorRequest& request) {
  AgendaOperatorsResponse response;
  Agenda agenda(work.transaction());
  response.operators = request.operator_name.empty() ? agenda.Operators() : agenda.RecipientsOf(request.operator_name);
  return response;
}

AgendaLinesResponse ListAgendaLines(request::ArchiveWork& work, const AgendaOperatorRequest& request) {
  AgendaLinesResponse response;
  response.lines = Agenda(work.transaction()).LinesOf(request.operator_name);
  return response;
}

void RegisterAgendaSettingsRoutes(host::ControllerRoutes& controller, const settings::Environment& environment) {
  request::FamilyRoutes routes(controller, environment);
  // Loading and the two lists need read access only; saving is the single route that asks for
  // write access.
  routes.Post("/Agenda/LoadConf", LoadAgendaSettings, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/Agenda/SaveConf", SaveAgendaSettings, Access::kWrite, OnFailure::kStatusZero);
  routes.Post("/Agenda/GetOperatori", ListAgendaOperators, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/Agenda/GetLinee", ListAgendaLines, Access::kRead, OnFailure::kStatusZero);
}

}  // namespace varnek::agenda
