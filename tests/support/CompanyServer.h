#pragma once
// The server (in process unless told otherwise, see Tier) with a user database and the archive of one company.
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

  explicit CompanyServer(Tier tier = Tier::kInProcess) : server_(tier) {
    CreateFixtureDatabase(Schema::kArchive, Archive());
    if (Naming() == DatabaseNaming::kServerAndPath)
      WriteFile(server_.Folder() / "dati.ini", "[CONFIG]\r\nNome Server=" + DatabaseServer() +
                                                   "\r\nPercorsoDatabase=" + server_.Folder().string() + "\r\n");
  }

  TestServer& Server() { return server_; }
  std::string Archive() const { return server_.File("archivio.fdb"); }

  // How a user's "Archivio" names the archive in the run's naming form: its local path when a dati.ini beside it
  // names the server.
  std::string ArchiveName() const {
    return Naming() == DatabaseNaming::kServerAndPath ? Archive() : ServedName(Archive());
  }

  // A user; with `archive` its parameter "Archivio" for the company names the archive (in TABPARDO and in
  // the PardoIni text, as the management system keeps both).
  void AddUser(int code, const std::string& name, const std::string& info2, bool archive = true) {
    const std::string users = server_.UserDatabase();
    ExecSql(users, "INSERT INTO UTENTI (CODICE, NOMEUTENTE, INFO2, DITTA) VALUES (:CODICE, :NOME, :INFO2, :DITTA)",
            {{"CODICE", code}, {"NOME", name}, {"INFO2", NullIfEmpty(info2)}, {"DITTA", kCompany}});
    if (!archive) return;
    ExecSql(users,
            "INSERT INTO TABPARDO (UTENTE, INTESTAZIONE, PARAMETRO, VALORE, PROGRESSIVO) "
            "VALUES (:CODICE, :DITTA, 'Archivio', :ARCHIVIO, 1)",
            {{"CODICE", code}, {"DITTA", kCompany}, {"ARCHIVIO", ArchiveName()}});
    ExecSql(users, "UPDATE UTENTI SET PARDO = :PARDO WHERE CODICE = :CODICE",
            {{"PARDO", "[" + std::string(kCompany) + "]\nArchivio=" + ArchiveName() + "\n"}, {"CODICE", code}});
  }

  // A button of the control table.
  void AddControl(int situation, const std::string& code, const std::string& function_type,
                  const std::string& image_path, int active = 1) {
    ExecArchive(
        "INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOATTIVI, CONTROLLOETICHETTA, "
        "CONTROLLOTIPOFUNZIONE, IMAGEPATH) VALUES (:SITUAZIONE, :CODICE, :ATTIVO, :CODICE, :TIPO, :IMAGEPATH)",
        {{"SITUAZIONE", situation},
         {"CODICE", code},
         {"ATTIVO", active},
         {"TIPO", function_type},
         {"IMAGEPATH", NullIfEmpty(image_path)}});
  }

  // A production button with its data rule (REGOLAQIMDATA).
  void AddButton(int situation, const std::string& code, int data_rule) {
    AddControl(situation, code, "QIMDATA", "");
    ExecArchive("UPDATE VARNEKCONTROL SET REGOLAQIMDATA = :REGOLA WHERE CONTROLLOCODICE = :CODICE",
                {{"REGOLA", data_rule}, {"CODICE", code}});
  }

  void ExecArchive(const std::string& sql, const SqlParameters& parameters = {}) {
    ExecSql(Archive(), sql, parameters);
  }

  // Every row of a query on the archive, each column as text (NULL as "").
  std::vector<std::vector<std::string>> Rows(const std::string& sql, const SqlParameters& parameters = {}) {
    return RowsOf(Archive(), sql, parameters);
  }
  // The same on the database in `file` (the user database, ...).
  static std::vector<std::vector<std::string>> RowsOf(const std::string& file, const std::string& sql,
                                                      const SqlParameters& parameters = {}) {
    db::Database database{test::TestConnector()};
    database.Connect(file);
    db::Transaction transaction(database, db::TransactionKind::kReadCommitted);
    db::Statement query(transaction, sql);
    BindAll(query, parameters);
    std::vector<std::vector<std::string>> rows;
    for (query.Execute(); query.Fetch();) {
      std::vector<std::string>& row = rows.emplace_back();
      for (size_t i = 0; i < query.Current().ColumnCount(); ++i)
        row.push_back(db::Row::ToString(query.Current().Value(i)));
    }
    return rows;
  }

 private:
  static SqlValue NullIfEmpty(const std::string& text) { return text.empty() ? SqlValue(nullptr) : SqlValue(text); }

  TestServer server_;
};

}  // namespace varnek::test
