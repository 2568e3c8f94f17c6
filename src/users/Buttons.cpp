/*
 * Lists the buttons of the user's situation. ListButtons reads the user's row from the directory
 * and takes its situation. It opens a read scope on the archive chosen by that user row and reads
 * every VARNEKCONTROL row of the situation into a ButtonConfig. ButtonViewOf then turns each
 * config into the view the app draws.
 */
#include "users/Buttons.h"

#include <fmt/printf.h>

#include "common/Exceptions.h"
#include "db/Record.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "request/ArchiveWork.h"
#include "request/ButtonConfig.h"
#include "settings/RequestUser.h"
#include "settings/UserDirectory.h"

namespace varnek::users {

namespace {
ButtonView ButtonViewOf(const request::ButtonConfig& config) {
  ButtonView button;
  button.button_code = config.button_code;
  button.active = config.active;
  button.label = config.label;
  button.function_type = config.function_type;
  button.color = config.button_color;  // empty when the archive has no BUTTONCOLOR
  // Lookup fields are copied only when table, key and result column are all non-empty; otherwise
  // all four stay empty, the prefix included.
  const request::LookupDefinition lookup{config.lookup_table, config.lookup_field, config.result_field,
                                         config.result_prefix};
  if (lookup.IsComplete()) {
    button.lookup_table = lookup.lookup_table;
    button.lookup_field = lookup.lookup_field;
    button.result_field = lookup.result_field;
    button.result_prefix = lookup.result_prefix;
  }
  button.viewer = config.viewer;
  button.album_transfer = config.album_transfer;
  button.external_scanner = config.external_scanner;
  return button;
}
}  // namespace

ButtonsResponse ListButtons(request::ArchiveWork& work, const Request& request) {
  const settings::UserRow user = work.environment().Directory().ReadUserRow(request.user_id);
  const int situation = user.Situation();
  // The archive follows the user's row, not any company in the request; the scope ends when the
  // function returns.
  db::ReadScope transaction(work.ArchiveOf(user));
  db::Statement query(transaction, "SELECT * FROM VARNEKCONTROL\nWHERE CODICESITUAZIONE=:CODICESITUAZIONE");
  query.Bind("CODICESITUAZIONE", situation);
  ButtonsResponse response;
  // One config object is filled again for each row.
  request::ButtonConfig config;
  for (query.Execute(); query.Fetch();) {
    db::ReadColumns(query.Current(), config);
    response.buttons.push_back(ButtonViewOf(config));
  }
  // Success is set only after every row has been read; a failing query throws before this point.
  response.SetStatus(Outcome::kSuccess);
  return response;
}

}  // namespace varnek::users
