/*
 * Builds the per-request state shared by the production data routes. It validates that the request
 * names a user and a company, connects the user (also reading the operator's chain settings) and
 * the company archive, and loads the button the operator scans under. Under the chain-of-three
 * rule, loading the button checks that its tables and fields exist in the archive. The call order
 * matters: SituationCode reads the connected user, and LoadButton's table checks use the archive,
 * so ConnectUser and ConnectArchive come first.
 */
#include "production/ProductionSession.h"

#include <fmt/printf.h>

#include <array>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/Catalogue.h"
#include "db/Record.h"

namespace varnek::production {

namespace {

constexpr const char* kBadRequest = "Bad request: %s";
constexpr const char* kUserMissing = "\"Utente\" mancante o non valido";
constexpr const char* kCompanyMissing = "\"Ditta\" mancante o non valorizzato";
constexpr const char* kArchiveFailed = "Fallita connessione DB Velmoran: ";
constexpr const char* kButtonNotFound = "VARNEKCONTROL.CONTROLLOCODICE %s non trovato in archivio";
constexpr const char* kTableNotSet =
    "VARNEKCONTROL.QIMDATATABELLA%d non è impostata\r\nDato obbligatorio con la regola qim data %d";
constexpr const char* kTableNotFound = "VARNEKCONTROL.QIMDATATABELLA%d %s non trovata";
constexpr const char* kFieldNotSet =
    "VARNEKCONTROL.QIMDATACAMPO%d non è impostato\r\nDato obbligatorio con la regola qim data %d";
constexpr const char* kFieldNotFound =
    "VARNEKCONTROL.QIMDATACAMPO%d %s non trovato in VARNEKCONTROL.QIMDATATABELLA%d %s";
constexpr const char* kCorrelationRefused =
    "La tipologia corrente di correlazione catene non consente l'utilizzo di questa funzione\r\n"
    "(Lo user deve essere configurato con %s=%s)";

// Names from the button row are looked up as the engine stores unquoted names; a name that is no plain
// identifier names nothing.
bool NamedTableExists(const std::string& table, db::Database& archive) {
  // A name that is not a plain identifier is rejected before any catalogue lookup; a plain one is
  // upper-cased, so "ordc" is looked up as "ORDC".
  return db::IsPlainIdentifier(table) && db::TableExists(UpperAscii(table), archive);
}

bool NamedFieldExists(const std::string& table, const std::string& field, db::Database& archive) {
  return db::IsPlainIdentifier(table) && db::IsPlainIdentifier(field) &&
         db::FieldExists(UpperAscii(table), UpperAscii(field), archive);
}

}  // namespace

// Tolmar chains end at reading 2 and Grenvale2 chains at reading 4; every other rule, including
// the default, ends at reading 3.
int ChainLength(request::DataRule rule) {
  switch (rule) {
    case request::DataRule::kTolmar:
      return 2;
    case request::DataRule::kGrenvale2:
      return 4;
    default:
      return 3;
  }
}

ProductionSession::ProductionSession(const settings::Environment& environment, int user_id, std::string company)
    : setup_(environment, user_id, std::move(company)) {}

void ProductionSession::ValidateRequest() const {
  // A user id of zero counts as missing.
  if (setup_.user_id() == 0) throw OperationError(fmt::sprintf(kBadRequest, kUserMissing));
  if (setup_.company().empty()) throw OperationError(fmt::sprintf(kBadRequest, kCompanyMissing));
}

void ProductionSession::ConnectUser() {
  setup_.ConnectUser();
  // The chain settings come from the user just connected; RequireCorrelationByUser reads them, so
  // it is only meaningful after this call.
  chain_settings_ = ChainSettings::Read(setup_.user());
}

void ProductionSession::ConnectArchive() { setup_.ConnectArchive(kArchiveFailed); }

void ProductionSession::RequireCorrelationByUser() const {
  if (chain_settings_.correlation != ChainCorrelation::kByUser)
    throw OperationError(
        fmt::sprintf(kCorrelationRefused, kCorrelationParameter, std::string(ToText(ChainCorrelation::kByUser))));
}

int ProductionSession::SituationCode() {
  // Zero marks the cache as unread; a value read once is reused for the rest of the request.
  if (situation_code_ == 0) situation_code_ = settings::SituationCodeOf(user().info2, false);
  return situation_code_;
}

void ProductionSession::LoadButton(const std::string& button_code) {
  // Cleared first, so an empty code or a failed lookup leaves no earlier button behind and Rule()
  // falls back to the default.
  button_ = {};
  button_loaded_ = false;
  if (button_code.empty()) return;
  if (!setup_.FindButton(SituationCode(), button_code, button_))
    throw OperationError(fmt::sprintf(kButtonNotFound, button_code));
  button_loaded_ = true;
  // Only the chain-of-three rule needs readings 2 and 3 to be looked up in configured tables.
  if (Rule() != request::DataRule::kChainOfThree) return;
  RequireDataTable(button_.data_table2, button_.data_field2, 2);
  RequireDataTable(button_.data_table3, button_.data_field3, 3);
}

// The checks run in order: table set, table exists, field set, field exists; the first one that
// fails throws, naming the data number and, where it is set, the name.
void ProductionSession::RequireDataTable(const std::string& table, const std::string& field, int number) {
  const int rule = static_cast<int>(Rule());
  db::Database& archive = setup_.archive();
  // The rule appears in the message as its stored integer.
  if (table.empty()) throw OperationError(fmt::sprintf(kTableNotSet, number, rule));
  if (!NamedTableExists(table, archive)) throw OperationError(fmt::sprintf(kTableNotFound, number, table));
  if (field.empty()) throw OperationError(fmt::sprintf(kFieldNotSet, number, rule));
  if (!NamedFieldExists(table, field, archive))
    throw OperationError(fmt::sprintf(kFieldNotFound, number, field, number, table));
}

}  // namespace varnek::production
