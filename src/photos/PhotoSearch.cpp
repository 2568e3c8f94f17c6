#include "photos/PhotoSearch.h"

#include <fmt/printf.h>

#include <filesystem>
#include <set>
#include <utility>

#include "common/Exceptions.h"
#include "common/FileNames.h"
#include "common/HttpErrors.h"
#include "common/TextUtils.h"
#include "db/Catalogue.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "photos/ItemPhoto.h"
#include "photos/PhotoRequest.h"
#include "request/RequestSetup.h"
#include "settings/RequestUser.h"

namespace varnek::photos {

namespace {

constexpr const char* kKeyMissing = "\"ValoreChiave\" mancante o non valido";
constexpr const char* kTableNotFound = "Tabella ricerca %s non trovata";
constexpr const char* kFieldNotFound = "Campo %s non trovato nella tabella %s";
constexpr const char* kTableNotAllowed = "Tabella ricerca %s non consentita";
constexpr const char* kFieldNotAllowed = "Campo %s non consentito nella tabella %s";
constexpr const char* kNoResult = "Nessun risultato";
constexpr const char* kItemMissing = "\"CodiceItem\" mancante o non valido";
constexpr const char* kIdMissing = "\"Id\" mancante o non valido";
constexpr const char* kPhotoNotFound = "QimItemPhoto.Id %d non trovato";
constexpr const char* kFileNotFound = "File %s non trovato";
constexpr const char* kOutsideItsFolder = "QimItemPhoto.Id %d: il file non è nella sua cartella";
constexpr const char* kOctetStream = "application/octet-stream";

// The look-ups of the buttons of a situation: every (table, column) pair a control row names, upper-cased.
constexpr const char* kSqlButtonLookups =
    "SELECT TABELLARICERCA, CAMPORICERCA, CAMPORITORNO, QIMDATACAMPO2, QIMDATATABELLA2, QIMDATATABELLA3, "
    "QIMDATACAMPO3 FROM VARNEKCONTROL WHERE CODICESITUAZIONE=:CODICESITUAZIONE";

using TableColumn = std::pair<std::string, std::string>;

std::set<TableColumn> ButtonLookups(db::Transaction& transaction, int situation_code) {
  db::Statement query(transaction, kSqlButtonLookups);
  query.Bind("CODICESITUAZIONE", situation_code);
  std::set<TableColumn> allowed;
  auto allow = [&](const db::Row& row, const char* table, const char* column) {
    const std::string table_name = Trim(row.AsString(table));
    const std::string column_name = Trim(row.AsString(column));
    if (!table_name.empty() && !column_name.empty()) allowed.emplace(UpperAscii(table_name), UpperAscii(column_name));
  };
  for (query.Execute(); query.Fetch();) {
    const db::Row& row = query.Current();
    allow(row, "TABELLARICERCA", "CAMPORICERCA");
    allow(row, "TABELLARICERCA", "CAMPORITORNO");
    allow(row, "TABELLARICERCA", "QIMDATACAMPO2");
    allow(row, "QIMDATATABELLA2", "QIMDATACAMPO2");
    allow(row, "QIMDATATABELLA3", "QIMDATACAMPO3");
  }
  return allowed;
}

// Names are compared as sent, as the catalogue holds them; only plain identifiers can name anything.
void CheckSearchDefinition(db::Transaction& transaction, const SearchDefinition& definition, int situation_code) {
  db::Database& archive = transaction.Owner();
  const std::string& table = definition.table;
  if (!db::IsPlainIdentifier(table) || !db::TableExists(table, archive, &transaction))
    throw OperationError(fmt::sprintf(kTableNotFound, table));
  for (const std::string* field : {&definition.search_field, &definition.result_field})
    if (!db::IsPlainIdentifier(*field) || !db::FieldExists(table, *field, archive, &transaction))
      throw OperationError(fmt::sprintf(kFieldNotFound, *field, table));

  const std::set<TableColumn> allowed = ButtonLookups(transaction, situation_code);
  bool table_allowed = false;
  for (const TableColumn& lookup : allowed) table_allowed = table_allowed || lookup.first == table;
  if (!table_allowed) throw OperationError(fmt::sprintf(kTableNotAllowed, table));
  for (const std::string* field : {&definition.search_field, &definition.result_field})
    if (!allowed.count({table, *field})) throw OperationError(fmt::sprintf(kFieldNotAllowed, *field, table));
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The file name as a header parameter: one line, no quotes.
std::string HeaderFileName(const std::string& name) {
  std::string clean;
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 32 && c != '"' && c != 127) clean += c;
  return clean;
}

}  // namespace

std::vector<SearchResult> SearchTable(db::Transaction& transaction, const SearchDefinition& definition,
                                      const std::string& key, int situation_code) {
  CheckSearchDefinition(transaction, definition, situation_code);
  const std::string search = Quoted(definition.search_field);
  const bool one_column = SameText(definition.result_field, definition.search_field);
  std::string sql = "SELECT\n  " + search;
  if (!one_column) sql += "\n  ," + Quoted(definition.result_field);
  sql += "\nFROM\n  " + Quoted(definition.table);
  if (!key.empty()) sql += "\nWHERE\n  " + search + " CONTAINING :VALORE";
  sql += "\nORDER BY\n  " + search;

  db::Statement query(transaction, sql);
  if (!key.empty()) query.Bind("VALORE", key);
  std::vector<SearchResult> results;
  // A key its column cannot hold (too long, or characters outside its character set) is in no row.
  if (!query.ExecuteLookup()) return results;
  while (query.Fetch()) {
    const db::Row& row = query.Current();
    const std::string found = db::Row::ToString(row.Value(size_t{0}));
    results.push_back({found, definition.result_prefix + (one_column ? found : db::Row::ToString(row.Value(1)))});
  }
  return results;
}

SearchResponse SearchItems(const settings::Environment& environment, const SearchRequest& request) {
  if (!request.show_all && request.key.empty()) throw OperationError(kKeyMissing);
  CheckEnvelope(request);
  request::RequestSetup setup(environment, request.user_id, request.company);
  ConnectPhotoRequest(setup);
  SearchResponse response;
  response.results = SearchTable(setup.transaction(), request.definition, request.key,
                                 settings::ButtonSituationOf(setup.user().info2));
  if (response.results.empty()) response.SetWarning(kNoResult);
  setup.Rollback();  // nothing was written
  return response;
}

ItemFilesResponse ListItemFiles(const settings::Environment& environment, const ItemFilesRequest& request) {
  if (request.item_code.empty()) throw OperationError(kItemMissing);
  CheckEnvelope(request);
  request::RequestSetup setup(environment, request.user_id, request.company);
  ConnectPhotoRequest(setup);
  ItemFilesResponse response;
  for (const ItemPhoto& photo : ItemPhotoTable(setup.transaction()).PhotosOfItem(request.item_code))
    response.items.push_back({photo.file_name, photo.file_extension, photo.notes, photo.id});
  setup.Rollback();
  return response;
}

host::Answer DownloadPhoto(const settings::Environment& environment, const DownloadRequest& request) {
  try {
    if (request.id == 0) throw OperationError(kIdMissing);
    CheckEnvelope(request);
    request::RequestSetup setup(environment, request.user_id, request.company);
    ConnectPhotoRequest(setup);
    ItemPhoto photo;
    if (!ItemPhotoTable(setup.transaction()).Find(request.id, photo))
      throw OperationError(fmt::sprintf(kPhotoNotFound, request.id));
    setup.Rollback();
    // Rows are written by other programs too, and folders may hold links: only a file inside the photo's folder.
    if (!photo.StaysInItsFolder()) throw OperationError(fmt::sprintf(kOutsideItsFolder, photo.id));
    const std::string file = photo.FullFileName();
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) throw OperationError(fmt::sprintf(kFileNotFound, file));
    if (!IsReallyInside(file, photo.folder)) throw OperationError(fmt::sprintf(kOutsideItsFolder, photo.id));
    host::Answer answer{200, {}, kOctetStream, {}};
    answer.file = http::BodyFile::Open(file);
    if (!answer.file.IsOpen()) throw OperationError(fmt::sprintf(kFileNotFound, file));
    answer.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + HeaderFileName(NameOf(file)) + "\"");
    return answer;
  } catch (const HttpError&) {
    throw;
  } catch (const std::exception& failure) {
    throw HttpError(404, failure.what());
  }
}

}  // namespace varnek::photos
