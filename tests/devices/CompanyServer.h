#pragma once
// The real server with a user database and the archive of one company, for the device routes.
#include <memory>
#include <string>
#include <vector>

#include "db/Database.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestServer.h"

namespace varnek::test {

class CompanyServer {
 public:
  static constexpr const char* kCompany = "PROVA SRL";

  CompanyServer() { CreateFixtureDatabase(Schema::kArchive, Archive()); }

  TestServer& Server() { return server_; }
  std::string Archive() const { return server_.File("archivio.fdb"); }

  // A user; with `archivio` its parameter "Archivio" for the company names the archive (in TABPARDO and in
  // the PardoIni text, as the management system keeps both).
  void AddUser(int code, const std::string& name, const std::string& info2, bool archive = true) {
    Exec(server_.UserDatabase(), "INSERT INTO UTENTI (CODICE, NOMEUTENTE, INFO2, DITTA) VALUES (" +
                                     std::to_string(code) + ", '" + name + "', " +
                                     (info2.empty() ? "NULL" : "'" + info2 + "'") + ", '" + kCompany + "')");
    if (!archive) return;
    Exec(server_.UserDatabase(),
         "INSERT INTO TABPARDO (UTENTE, INTESTAZIONE, PARAMETRO, VALORE, PROGRESSIVO) VALUES (" +
             std::to_string(code) + ", '" + kCompany + "', 'Archivio', '" + Archive() + "', 1)");
    Exec(server_.UserDatabase(), "UPDATE UTENTI SET PARDO='[" + std::string(kCompany) +
                                     "]' || ASCII_CHAR(10) || "
                                     "'Archivio=" +
                                     Archive() + "' || ASCII_CHAR(10) WHERE CODICE=" + std::to_string(code));
  }

  // A button of the control table.
  void AddControl(int situation, const std::string& code, const std::string& function_type,
                  const std::string& image_path, int active = 1) {
    ExecArchive(
        "INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOATTIVI, CONTROLLOETICHETTA, "
        "CONTROLLOTIPOFUNZIONE, IMAGEPATH) VALUES (" +
        std::to_string(situation) + ", '" + code + "', " + std::to_string(active) + ", '" + code + "', '" +
        function_type + "', " + (image_path.empty() ? "NULL" : "'" + image_path + "'") + ")");
  }

  void ExecArchive(const std::string& sql) { Exec(Archive(), sql); }

  // Every row of a query on the archive, each column as text (NULL as "").
  std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    db::Database database{test::TestConnector()};
    database.Connect(Archive());
    db::Transaction transaction(database, db::TransactionKind::kReadCommitted);
    db::Statement query(transaction, sql);
    std::vector<std::vector<std::string>> rows;
    for (query.Execute(); query.Fetch();) {
      std::vector<std::string>& row = rows.emplace_back();
      for (size_t i = 0; i < query.Current().ColumnCount(); ++i) row.push_back(db::Row::ToString(query.Current().Value(i)));
    }
    return rows;
  }

  static void Exec(const std::string& file, const std::string& sql) {
    db::Database database{test::TestConnector()};
    database.Connect(file);
    db::Transaction transaction(database);
    db::Statement(transaction, sql).Execute();
  }

 private:
  TestServer server_;
};

}  // namespace varnek::test
