#include "agenda/EntryRecords.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <memory>
#include <vector>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/Catalogue.h"
#include "db/Database.h"
#include "db/Record.h"
#include "db/RecordQueries.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "request/ButtonConfig.h"

namespace varnek::agenda {

namespace {

constexpr const char* kAlreadyPresent = "Errore: Già presente";
constexpr const char* kNoResult = "Nessun risultato";
constexpr const char* kHighestCodeFailed = "Impossibile leggere il codice più alto della tabella %s\r\n%s";
constexpr const char* kCodeNotNumeric =
    "Il codice più alto della tabella %s (%s) non è numerico: impossibile assegnare il nuovo codice";
constexpr const char* kNoFreeCode = "Impossibile assegnare un nuovo codice nella tabella %s: codice %s già in uso";

constexpr const char* kSqlButton = "SELECT * FROM VARNEKCONTROL WHERE CONTROLLOCODICE=:CONTROLLOCODICE";
constexpr const char* kCodeField = "CODICE";
constexpr int kEntryRule = 1;
// Two entries made at once compute the same code; the later insert meets the unique key and tries the next one.
constexpr int kInsertAttempts = 10;
constexpr long kUniqueViolationSqlCode = -803;

// The table and column a button's control row names, and its data rule (empty and 0 without a row: the first
// row of the code in any situation).
struct EntryButton {
  std::string table;
  std::string field;
  int rule = 0;
};

EntryButton ReadEntryButton(db::Transaction& transaction, const std::string& button_code) {
  db::Statement query(transaction, kSqlButton);
  request::ButtonConfig row;
  if (query.Bind("CONTROLLOCODICE", button_code).FindFirst()) db::ReadColumns(query.Current(), row);
  return EntryButton{Trim(row.lookup_table), Trim(row.lookup_field), row.data_rule};
}

// The company archive of the request's user and company, the user read through the directory.
db::Database& ArchiveOf(request::ArchiveWork& work) {
  return work.ArchiveOf(work.environment().Directory().ReadUserRow(work.user_id()));
}

// The names of an entry table as they may be written into SQL text.
struct QuotedNames {
  std::string table;
  std::string field;
};

QuotedNames CheckedNames(db::Transaction& transaction, const EntryButton& button) {
  db::Database& archive = transaction.Owner();
  return QuotedNames{db::CheckedTableName(button.table, archive, &transaction),
                     db::CheckedFieldName(button.table, button.field, archive, &transaction)};
}

bool IsPresent(db::Transaction& transaction, const QuotedNames& names, const std::string& text) {
  db::Statement count(transaction,
                      "SELECT COALESCE(COUNT(*),0) TOT FROM " + names.table + "\nWHERE " + names.field + " = :TESTO");
  count.Bind("TESTO", text);
  return db::CountOf(count) > 0;
}

struct HighestCodeRow {
  std::string code;

  template <class V>
  void Columns(V& v) {
    v("CODICENEW", code);
  }
};

// The highest code of the table that holds no underscore, as text (empty when there is none).
std::string HighestCode(db::Transaction& transaction, const EntryButton& button, const std::string& table) {
  try {
    const std::string code = db::CheckedFieldName(button.table, kCodeField, transaction.Owner(), &transaction);
    db::Statement query(transaction, "SELECT MAX(" + code + ") CODICENEW FROM " + table + " WHERE (" + code +
                                         " NOT LIKE '%\\_%' ESCAPE '\\')");
    HighestCodeRow row;
    if (query.ExecuteAndFetchFirst()) db::ReadColumns(query.Current(), row);
    return Trim(row.code);
  } catch (const std::exception& failure) {
    throw OperationError(fmt::sprintf(kHighestCodeFailed, button.table, failure.what()));
  }
}

bool IsUniqueViolation(const std::exception& failure) {
  const auto* database_error = dynamic_cast<const DatabaseError*>(&failure);
  return database_error != nullptr && database_error->SqlCode() == kUniqueViolationSqlCode;
}

// Inserts the text under the next free code, reading the highest code again after a clash with a concurrent
// entry. Throws OperationError with the reason when no code can be given; a failed insert is returned false.
bool InsertWithNextCode(db::Transaction& transaction, const EntryButton& button, const QuotedNames& names,
                        const std::string& text) {
  std::string code;
  for (int attempt = 0; attempt < kInsertAttempts; ++attempt) {
    const std::string highest = HighestCode(transaction, button, names.table);
    const std::optional<std::string> next = NextCode(highest);
    if (!next) throw OperationError(fmt::sprintf(kCodeNotNumeric, button.table, highest));
    code = *next;
    try {
      db::Statement insert(transaction,
                           "INSERT INTO " + names.table + "(CODICE, " + names.field + ")\n VALUES (:CODICE, :TESTO)");
      insert.Bind("CODICE", code).Bind("TESTO", text).Execute();
      return true;
    } catch (const std::exception& failure) {
      if (!IsUniqueViolation(failure)) return false;
    }
  }
  throw OperationError(fmt::sprintf(kNoFreeCode, button.table, code));
}

}  // namespace

std::optional<std::string> NextCode(std::string_view highest) {
  std::string_view digits = highest;
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  if (digits.empty()) digits = "0";
  // 18 digits and fewer always fit in 64 bits, with room for the increment.
  if (!IsDigits(digits) || digits.size() > 18) return std::nullopt;
  const std::string next = std::to_string(std::stoll(std::string(digits)) + 1);
  return next.size() >= highest.size() ? next : std::string(highest.size() - next.size(), '0') + next;
}

Response InsertEntry(request::ArchiveWork& work, const NewEntryRequest& request) {
  // Read committed, so that a retry after a clash sees the code the other entry committed: a transaction of its
  // own, not the work's snapshot, and so committed here.
  db::WriteScope transaction(ArchiveOf(work), db::TransactionKind::kReadCommitted);
  const EntryButton button = ReadEntryButton(transaction, request.button);
  Response response(EntryStatus::kNotEntryButton);

  QuotedNames names;
  try {
    names = CheckedNames(transaction, button);
    if (IsPresent(transaction, names, request.text)) return Response(EntryStatus::kAlreadyPresent, kAlreadyPresent);
  } catch (const std::exception&) {
    return Response(EntryStatus::kFailed);
  }
  if (button.rule != kEntryRule) return response;

  try {
    if (!InsertWithNextCode(transaction, button, names, request.text)) return Response(EntryStatus::kFailed);
  } catch (const OperationError& refusal) {
    return Response(EntryStatus::kFailed, refusal.what());
  }
  transaction.Commit();
  return Response(Outcome::kSuccess);
}

archive::SearchResponse SearchEntries(request::ArchiveWork& work, const EntrySearchRequest& request) {
  ArchiveOf(work);
  db::Transaction& transaction = work.transaction();
  const EntryButton button = ReadEntryButton(transaction, request.button);
  archive::SearchResponse response;
  if (button.rule != kEntryRule) {
    response.SetStatus(EntryStatus::kNotEntryButton);
    return response;
  }

  const QuotedNames names = CheckedNames(transaction, button);
  const bool one_column = SameText(button.field, kCodeField);
  std::string sql = "SELECT\n  " + names.field;
  if (!one_column) sql += "\n  ,CODICE";
  sql += "\nFROM\n  " + names.table + "\nWHERE\n  " + names.field + " CONTAINING :VALORE\nORDER BY\n  " + names.field;
  db::Statement query(transaction, sql);
  query.Bind("VALORE", request.key);
  // A key longer than the column cannot be contained in it.
  if (!query.ExecuteLookup()) {
    response.SetWarning(kNoResult);
    return response;
  }
  while (query.Fetch()) {
    const db::Row& row = query.Current();
    const std::string found = db::Row::ToString(row.Value(size_t{0}));
    response.results.push_back({found, one_column ? found : db::Row::ToString(row.Value(size_t{1}))});
  }
  if (response.results.empty()) response.SetWarning(kNoResult);
  return response;
}

}  // namespace varnek::agenda
