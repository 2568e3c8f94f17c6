/*
 * Reads and saves agenda settings, and lists agenda operators and lines, for the request's user
 * and company archive. Each handler goes through WithAgenda. WithAgenda connects the user and then
 * the archive, builds an Agenda on the request transaction, runs the handler's lambda, and then
 * commits or rolls back. Only the save commits; the loads and listings roll back.
 */
#include "photos/AgendaSettingsRoutes.h"

#include <spdlog/spdlog.h>

#include "db/TextFit.h"
#include "request/RequestSetup.h"

namespace varnek::photos {

namespace {

using request::RequestSetup;

constexpr const char* kSettingsTable = "VARNEK_INI_AGENDA";

// Runs `work` with an agenda on the request's archive; `writes` says whether its work is kept.
template <class Work>
void WithAgenda(const settings::Environment& environment, const Request& request, bool writes, Work&& work) {
  RequestSetup setup(environment, request.user_id, request.company);
  setup.ConnectUser();
  setup.ConnectArchive();
  Agenda agenda(setup.transaction());
  work(agenda, setup);
  // An exception from work skips both Commit and Rollback here.
  if (writes)
    setup.Commit();
  else
    setup.Rollback();
}

}  // namespace

AgendaSettingsResponse LoadAgendaSettings(const settings::Environment& environment, const Request& request) {
  AgendaSettingsResponse response;
  WithAgenda(environment, request, false, [&](Agenda& agenda, RequestSetup& setup) {
    // Without a stored row, response.data keeps its default value.
    if (auto settings = agenda.LoadSettings(setup.user().user_code)) response.data = *settings;
  });
  return response;
}

Response SaveAgendaSettings(const settings::Environment& environment, const SaveAgendaSettingsRequest& request) {
  AgendaSettings settings = request.data;
  WithAgenda(environment, request, true, [&](Agenda& agenda, RequestSetup& setup) {
    // The texts are checked against the VARNEK_INI_AGENDA columns before Save runs.
    db::RequireTextsFit(setup.transaction(), kSettingsTable, settings);
    agenda.Save(settings, setup.user().user_name);
    // A user may save another user's settings, and only that case is logged.
    if (settings.user_code != setup.user().user_code)
      spdlog::info("Agenda settings of user {} saved by user {}", settings.user_code, setup.user().user_code);
  });
  return Response(Outcome::kSuccess);
}

AgendaOperatorsResponse ListAgendaOperators(const settings::Environment& environment,
                                            const AgendaOperatorRequest& request) {
  AgendaOperatorsResponse response;
  WithAgenda(environment, request, false, [&](Agenda& agenda, RequestSetup&) {
    // An empty operator name lists all operators; a given name lists that operator's recipients.
    response.operators =
        request.operator_name.empty() ? agenda.Operators() : agenda.RecipientsOf(request.operator_name);
  });
  return response;
}

AgendaLinesResponse ListAgendaLines(const settings::Environment& environment, const AgendaOperatorRequest& request) {
  AgendaLinesResponse response;
  WithAgenda(environment, request, false,
             [&](Agenda& agenda, RequestSetup&) { response.lines = agenda.LinesOf(request.operator_name); });
  return response;
}

}  // namespace varnek::photos
