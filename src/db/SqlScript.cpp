/*
 * Splits a script at semicolons and runs each statement in its own transaction, committed before
 * the next one starts, so a failure leaves the earlier statements committed. Quotes are tracked so
 * that semicolons and "--" inside literals stay in the text.
 */
#include "db/SqlScript.h"

#include "common/TextUtils.h"
#include "db/Database.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek::db {

std::vector<std::string> SplitSqlScript(std::string_view script) {
  std::vector<std::string> statements;
  std::string current;
  auto flush = [&] {
    std::string text = Trim(current);
    if (!text.empty()) statements.push_back(std::move(text));
    current.clear();
  };
  char quote = 0;
  for (size_t i = 0; i < script.size(); ++i) {
    char c = script[i];
    if (quote) {
      current += c;
      // A doubled quote, as in 'it''s', closes and at once reopens quoting, so the text passes
      // through whole.
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
      current += c;
    } else if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
      size_t end = script.find('\n', i);
      // i lands on the newline and the loop's ++i skips it; the one newline added in place of the
      // comment keeps the words around it apart.
      i = end == std::string_view::npos ? script.size() : end;
      current += '\n';
    } else if (c == ';') {
      flush();
    } else {
      current += c;
    }
  }
  // Text after the last semicolon still counts as a statement.
  flush();
  return statements;
}

void RunSqlScript(Database& database, std::string_view script) {
  for (const std::string& sql : SplitSqlScript(script)) {
    Transaction transaction(database, TransactionKind::kPlain);
    Statement statement(transaction, sql, SqlParams::kNone);
    statement.Execute();
    statement.Close();
    transaction.Commit();
  }
}

void CreateDatabaseFromScripts(const Connector& connector, const std::string& name,
                               const std::vector<std::string>& scripts) {
  Database database(connector);
  database.Create(name);
  for (const std::string& script : scripts) RunSqlScript(database, script);
  database.Disconnect();
}

}  // namespace varnek::db
