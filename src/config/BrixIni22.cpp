#include "config/BrixIni22.h"

#include <filesystem>

#include "common/IniFile.h"
#include "common/TextUtils.h"
#include "config/Brixin2.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek {

TBrixIni22::TBrixIni22(std::string percorsoBase, std::string fileParametri)
    : FPercorsoBase(std::move(percorsoBase)), FFileParametri(std::move(fileParametri)) {
  if (!FPercorsoBase.empty() && FPercorsoBase.back() != '/' && FPercorsoBase.back() != '\\') FPercorsoBase += '/';
}

bool TBrixIni22::FileExists() const {
  std::error_code error;
  return std::filesystem::is_regular_file(FileParametri(), error);
}

std::unique_ptr<Database> TBrixIni22::DatabaseTessoUser() const {
  if (!FileExists()) return nullptr;
  TIniFile ini(FileParametri());
  const std::string server = ini.ReadString(kSectionConfig, "Nome Server");
  const std::string alias = ini.ReadString(kSectionConfig, "Alias");
  auto database = std::make_unique<Database>();
  // The outcome is not checked here: an unopened connection makes the caller's first statement fail.
  if (!server.empty() && !alias.empty())
    ApriOCreaDatabase(*database, server + ":" + alias);
  else
    ApriOCreaDatabase(*database, ini.ReadString(kSectionConfig, "PercorsoDatabase"), server,
                      ini.ReadString(kSectionConfig, "Lettera Disco Server"));
  return database;
}

std::string TBrixIni22::QueryUserText(const std::string& column, const std::string& utenteIni) const {
  int code = 0;
  if (!FileExists() || !TryStrToInt(utenteIni, code)) return {};
  auto database = DatabaseTessoUser();
  Transaction transaction(*database, TransactionKind::ReadCommitted);
  Statement query(*database, transaction, "SELECT " + column + " FROM UTENTI WHERE CODICE = :CODICE");
  query.Bind("CODICE", code);
  std::string value = query.ExecuteAndFetchFirst() ? query.Current().AsString(column) : std::string();
  transaction.Commit();
  return value;
}

std::string TBrixIni22::ValoreTessoUser(const std::string& utenteIni, const std::string& dittaIni,
                                        const std::string& nome) const {
  return TIniFile::FromText(PardoTessoUser(utenteIni)).ReadString(dittaIni, nome);
}

std::string TBrixIni22::ValoreTessoUserInfo2(const std::string& utenteIni) const {
  return QueryUserText("INFO2", utenteIni);
}

std::string TBrixIni22::PardoTessoUser(const std::string& utenteIni) const { return QueryUserText("PARDO", utenteIni); }

}  // namespace varnek
