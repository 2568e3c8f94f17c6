/*
 * Loads the control row of the button a reading is made under and, under the chain-of-three data
 * rule, checks that the button names existing tables and fields for data 2 and 3. LoadScanButton
 * looks the row up in the user's situation and keeps its configuration. It then calls
 * RequireDataTable once per data slot. Each call checks four things in order: table set, table
 * found, field set, field found. The first failing check throws an OperationError.
 */
#include "production/chains/ScanButton.h"

#include <fmt/printf.h>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/Catalogue.h"
#include "db/Database.h"

namespace varnek::production {

namespace {

// Every message is built with fmt::sprintf. The %d is the data slot (2 or 3) and the %s is the
// name as written on the button row.
constexpr const char* kButtonNotFound = "VARNEKCONTROL.CONTROLLOCODICE %s non trovato in archivio";
constexpr const char* kTableNotSet =
    "VARNEKCONTROL.QIMDATATABELLA%d non è impostata\r\nDato obbligatorio con la regola qim data %d";
constexpr const char* kTableNotFound = "VARNEKCONTROL.QIMDATATABELLA%d %s non trovata";
constexpr const char* kFieldNotSet =
    "VARNEKCONTROL.QIMDATACAMPO%d non è impostato\r\nDato obbligatorio con la regola qim data %d";
constexpr const char* kFieldNotFound =
    "VARNEKCONTROL.QIMDATACAMPO%d %s non trovato in VARNEKCONTROL.QIMDATATABELLA%d %s";

// Names from the button row are looked up as the engine stores unquoted names; a name that is no plain
// identifier names nothing.
bool NamedTableExists(const std::string& table, db::Database& archive) {
  // The plain-identifier test runs first, so a name that fails it returns false without a
  // catalogue query. Only then is the name upper-cased for the catalogue.
  return db::IsPlainIdentifier(table) && db::TableExists(UpperAscii(table), archive);
}

bool NamedFieldExists(const std::string& table, const std::string& field, db::Database& archive) {
  return db::IsPlainIdentifier(table) && db::IsPlainIdentifier(field) &&
         db::FieldExists(UpperAscii(table), UpperAscii(field), archive);
}

// `number` only picks the slot named in the messages. The rule's numeric value appears only in the
// "not set" messages.
void RequireDataTable(db::Database& archive, request::DataRule rule, const std::string& table, const std::string& field,
                      int number) {
  const int rule_number = static_cast<int>(rule);
  // The order matters: the field can only be looked up in a table that exists, so the first
  // missing piece decides which message is shown.
  if (table.empty()) throw OperationError(fmt::sprintf(kTableNotSet, number, rule_number));
  if (!NamedTableExists(table, archive)) throw OperationError(fmt::sprintf(kTableNotFound, number, table));
  if (field.empty()) throw OperationError(fmt::sprintf(kFieldNotSet, number, rule_number));
  if (!NamedFieldExists(table, field, archive))
    throw OperationError(fmt::sprintf(kFieldNotFound, number, field, number, table));
}

}  // namespace

ScanButton LoadScanButton(request::ArchiveWork& work, const std::string& button_code) {
  ScanButton button;
  // With an empty code, config stays empty and Rule() falls back to the default rule; no lookup is
  // made.
  if (button_code.empty()) return button;
  request::ButtonConfig config;
  if (!work.FindButton(work.UserSituationCode(false), button_code, config))
    throw OperationError(fmt::sprintf(kButtonNotFound, button_code));
  button.config = config;
  const request::DataRule rule = button.Rule();
  // Only this rule is validated. Any other rule returns the configuration unchecked. Slot 2 is
  // checked before slot 3.
  if (rule == request::DataRule::kChainOfThree) {
    RequireDataTable(work.archive(), rule, config.data_table2, config.data_field2, 2);
    RequireDataTable(work.archive(), rule, config.data_table3, config.data_field3, 3);
  }
  return button;
}

}  // namespace varnek::production
