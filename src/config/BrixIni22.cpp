/*
 * Reads the parameter file under a base folder to reach the user database, then answers per-user
 * questions from its UTENTI table. Each public query first checks that the file exists. It then
 * opens a fresh connection through DatabaseTessoUser, runs one statement in its own read-committed
 * transaction and commits. The per-user INI text in column PARDO is parsed in memory with
 * TIniFile::FromText, so ValoreTessoUser and ElencoDitteUtente both go through PardoTessoUser and
 * QueryUserText.
 */
#include "config/BrixIni22.h"

#include <fmt/printf.h>

#include <filesystem>

#include "common/Exceptions.h"
#include "common/IniFile.h"
#include "common/TextUtils.h"
#include "config/Brixin2.h"
#include "config/KVBUser.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek {

namespace {
constexpr const char* kFileNonTrovato = "File \"%s\" non trovato";
}

TBrixIni22::TBrixIni22(std::string percorsoBase, std::string fileParametri)
    : FPercorsoBase(std::move(percorsoBase)), FFileParametri(std::move(fileParametri)) {
  // Lets FileParametri simply append the file name. For example, base "C:\app" gives
  // "C:\app/ParametriVarnek.ini". A base already ending in either separator is left as is, and so
  // is an empty base, which leaves the file name relative.
  if (!FPercorsoBase.empty() && FPercorsoBase.back() != '/' && FPercorsoBase.back() != '\\') FPercorsoBase += '/';
}

bool TBrixIni22::FileExists() const {
  std::error_code error;
  // The error_code overload keeps an absent or unreadable path from throwing, so any failure just
  // counts as a missing file.
  return std::filesystem::is_regular_file(FileParametri(), error);
}

std::unique_ptr<Database> TBrixIni22::DatabaseTessoUser() const {
  if (!FileExists()) return nullptr;
  TIniFile ini(FileParametri());
  const std::string server = ini.ReadString(kSectionConfig, "Nome Server");
  const std::string alias = ini.ReadString(kSectionConfig, "Alias");
  // With both server and alias set, the connection string is "server:alias". Otherwise the
  // database path, the server and its drive letter go separately to the open-or-create rule.
  auto database = std::make_unique<Database>();
  // The outcome is not checked here: an unopened connection makes the caller's first statement fail.
  if (!server.empty() && !alias.empty())
    ApriOCreaDatabase(*database, server + ":" + alias);
  else
    ApriOCreaDatabase(*database, ini.ReadString(kSectionConfig, "PercorsoDatabase"), server,
                      ini.ReadString(kSectionConfig, "Lettera Disco Server"));
  return database;
}

std::unique_ptr<Database> TBrixIni22::DatabaseTessoUserRichiesto() const {
  auto database = DatabaseTessoUser();
  // DatabaseTessoUser gives nullptr only for a missing file, so that is the one case turned into
  // an error here.
  if (!database) throw EOperationError(fmt::sprintf(kFileNonTrovato, FileParametri()));
  return database;
}

std::string TBrixIni22::QueryUserText(const std::string& column, const std::string& utenteIni) const {
  int code = 0;
  // A missing file, or a user code that is not an integer, yields empty text without touching the
  // database: "12" binds 12, while "abc" returns "".
  if (!FileExists() || !TryStrToInt(utenteIni, code)) return {};
  auto database = DatabaseTessoUser();
  Transaction transaction(*database, TransactionKind::ReadCommitted);
  // The column name is spliced into the SQL text, and both callers pass fixed names (INFO2,
  // PARDO). Only the first row is read, and no matching user gives empty text.
  Statement query(*database, transaction, "SELECT " + column + " FROM UTENTI WHERE CODICE = :CODICE");
  query.Bind("CODICE", code);
  std::string value = query.ExecuteAndFetchFirst() ? query.Current().AsString(column) : std::string();
  transaction.Commit();
  return value;
}

std::string TBrixIni22::ValoreTessoUser(const std::string& utenteIni, const std::string& dittaIni,
                                        const std::string& nome) const {
  // The PARDO text is parsed as INI, with dittaIni as the section and nome as the key. An unknown
  // user gives empty PARDO, which parses to no sections.
  return TIniFile::FromText(PardoTessoUser(utenteIni)).ReadString(dittaIni, nome);
}

std::string TBrixIni22::ValoreTessoUserInfo2(const std::string& utenteIni) const {
  return QueryUserText("INFO2", utenteIni);
}

int TBrixIni22::SituazioneTessoUser(int utenteId) const {
  // zeroMeansOne is true here: INFO2 "0" gives 1, " 3 " gives 3 and "" gives 1.
  return CodiceSituazione(ValoreTessoUserInfo2(std::to_string(utenteId)), true);
}

std::string TBrixIni22::PardoTessoUser(const std::string& utenteIni) const { return QueryUserText("PARDO", utenteIni); }

TUserLogin TBrixIni22::LoginTessoUser(const std::string& nome, const std::string& password) const {
  TUserLogin login;
  if (!FileExists()) return login;
  auto database = DatabaseTessoUser();
  Transaction transaction(*database, TransactionKind::ReadCommitted);
  Statement query(*database, transaction,
                  "SELECT COALESCE(COUNT(*),0) TOT, MIN(CODICE) CODICE, MIN(NOMEUTENTE) NOMEUTENTE, MIN(DITTA) DITTA \n"
                  "FROM UTENTI \n"
                  // Cast so that a name or password longer than its column simply matches nobody.
                  "WHERE UPPER(NOMEUTENTE) = CAST(:NOMEUTENTE AS VARCHAR(8191) CHARACTER SET UTF8)\n"
                  "AND PWDUTENTE=CAST(:PWDUTENTE AS VARCHAR(8191) CHARACTER SET UTF8)");
  // Only the name is upper-cased, so the name match ignores a-z case while the password must match
  // byte for byte.
  query.Bind("NOMEUTENTE", UpperAscii(nome)).Bind("PWDUTENTE", password);
  if (query.ExecuteAndFetchFirst()) {
    const Row& row = query.Current();
    // TOT is compared as text. Two matching users give "2", so Valido stays false while the other
    // fields still hold the MIN values. With no match the aggregate still returns one row, with
    // TOT 0.
    login.Valido = row.AsString("TOT") == "1";
    login.Id = static_cast<int>(row.AsInteger("CODICE"));
    login.Nome = row.AsString("NOMEUTENTE");
    login.Ditta = row.AsString("DITTA");
  }
  transaction.Commit();
  return login;
}

std::vector<std::string> TBrixIni22::ElencoDitteUtente(int userId) const {
  constexpr std::string_view kInattiva = "<INATTIVA>";
  std::vector<std::string> ditte;
  if (!FileExists()) return ditte;
  // ReadSections yields the PARDO sections in order. Any section whose name contains "<INATTIVA>"
  // anywhere is dropped, not only one equal to it.
  for (std::string& ditta : TIniFile::FromText(PardoTessoUser(std::to_string(userId))).ReadSections())
    if (ditta.find(kInattiva) == std::string::npos) ditte.push_back(std::move(ditta));
  return ditte;
}

int TBrixIni22::SettaDittaUtente(int utenteId, const std::string& ditta) const {
  if (!FileExists()) return -1;
  auto database = DatabaseTessoUser();
  Transaction transaction(*database, TransactionKind::ReadCommitted);
  Statement update(*database, transaction, "UPDATE UTENTI \nSET DITTA = :DITTA\nWHERE CODICE = :CODICE ");
  update.Bind("DITTA", ditta).Bind("CODICE", utenteId);
  // The affected row count is not checked, so an unknown user code still returns 1.
  update.Execute();
  transaction.Commit();
  return 1;
}

}  // namespace varnek
