/*
 * Looks up one VARNEKCONTROL row by situation code and button code. The statement is prepared once
 * in the owner's transaction and then reused with new bindings on each call.
 */
#include "request/ButtonConfig.h"

#include "db/Record.h"
#include "db/Statement.h"

namespace varnek::request {

ButtonConfigTable::ButtonConfigTable(db::Transaction& transaction) : transaction_(transaction) {}

ButtonConfigTable::~ButtonConfigTable() = default;

bool ButtonConfigTable::Find(int situation_code, const std::string& button_code, ButtonConfig& to) {
  if (!find_)
    find_ = std::make_unique<db::Statement>(transaction_,
                                            "SELECT\n  *\nFROM\n  VARNEKCONTROL\nWHERE\n"
                                            "  CODICESITUAZIONE=:CODICESITUAZIONE\n  AND\n"
                                            "  CONTROLLOCODICE=:CONTROLLOCODICE");
  find_->Bind("CODICESITUAZIONE", situation_code).Bind("CONTROLLOCODICE", button_code);
  // When no row matches, false is returned and `to` keeps its previous contents; only the first
  // matching row is copied.
  if (!find_->FindFirst()) return false;
  db::ReadColumns(find_->Current(), to);
  return true;
}

}  // namespace varnek::request
