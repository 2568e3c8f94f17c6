/*
 * Item search, item file lists and photo download over the request's archive. SearchTable builds
 * its SELECT from names the client sends. CheckSearchDefinition first requires each name to be a
 * plain identifier that exists in the catalogue. It then requires the name to appear among the
 * lookups that ButtonLookups collects from the situation's control rows, and only the search key
 * is bound. DownloadPhoto finds a photo row, requires the file to be inside its folder and answers
 * it as an attachment.
 */
#include "photos/PhotoSearch.h"

#include <fmt/printf.h>

#include <filesystem>
#include <set>
#include <utility>

#include "archive/ItemPhoto.h"
#include "common/Exceptions.h"
#include "common/FileNames.h"
#include "common/HttpErrors.h"
#include "common/TextUtils.h"
#include "db/Catalogue.h"
#include "db/Record.h"
#include "db/Statement.h"
#include "db/Transaction.h"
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

// The look-up columns of a control row: each (table, column) pair names something a button may search.
struct ButtonLookupRow {
  std::string table;
  std::string search_field;
  std::string result_field;
  std::string field2;
  std::string table2;
  std::string table3;
  std::string field3;

  template <class V>
  void Columns(V& v) {
    v("TABELLARICERCA", table);
    v("CAMPORICERCA", search_field);
    v("CAMPORITORNO", result_field);
    v("QIMDATACAMPO2", field2);
    v("QIMDATATABELLA2", table2);
    v("QIMDATATABELLA3", table3);
    v("QIMDATACAMPO3", field3);
  }
};

// The query is built at static initialization from ButtonLookupRow's own column names, so the
// query and the struct list the same columns.
const std::string kSqlButtonLookups = "SELECT " + db::SelectList(db::ColumnNamesOf<ButtonLookupRow>()) +
                                      " FROM VARNEKCONTROL WHERE CODICESITUAZIONE=:CODICESITUAZIONE";

using TableColumn = std::pair<std::string, std::string>;

// The look-ups of the buttons of a situation: every (table, column) pair a control row names, upper-cased.
std::set<TableColumn> ButtonLookups(db::Transaction& transaction, int situation_code) {
  db::Statement query(transaction, kSqlButtonLookups);
  query.Bind("CODICESITUAZIONE", situation_code);
  std::set<TableColumn> allowed;
  auto allow = [&](const std::string& table, const std::string& column) {
    // Names are trimmed, and a pair with an empty side is dropped.
    const std::string table_name = Trim(table);
    const std::string column_name = Trim(column);
    if (!table_name.empty() && !column_name.empty()) allowed.emplace(UpperAscii(table_name), UpperAscii(column_name));
  };
  for (query.Execute(); query.Fetch();) {
    ButtonLookupRow row;
    db::ReadColumns(query.Current(), row);
    allow(row.table, row.search_field);
    allow(row.table, row.result_field);
    // field2 is allowed both on the row's main table and on table2.
    allow(row.table, row.field2);
    allow(row.table2, row.field2);
    allow(row.table3, row.field3);
  }
  return allowed;
}

// Names are compared as sent, as the catalogue holds them; only plain identifiers can name anything.
void CheckSearchDefinition(db::Transaction& transaction, const archive::SearchDefinition& definition,
                           int situation_code) {
  db::Database& archive = transaction.Owner();
  const std::string& table = definition.table;
  // The identifier check runs first, so only plain names reach the catalogue lookups.
  if (!db::IsPlainIdentifier(table) || !db::TableExists(table, archive, &transaction))
    throw OperationError(fmt::sprintf(kTableNotFound, table));
  for (const std::string* field : {&definition.search_field, &definition.result_field})
    if (!db::IsPlainIdentifier(*field) || !db::FieldExists(table, *field, archive, &transaction))
      throw OperationError(fmt::sprintf(kFieldNotFound, *field, table));

  // The table and field names are looked up in the upper-cased set exactly as they were sent.
  const std::set<TableColumn> allowed = ButtonLookups(transaction, situation_code);
  bool table_allowed = false;
  // The table passes when any allowed pair names it; each field must then be paired with that
  // table.
  for (const TableColumn& lookup : allowed) table_allowed = table_allowed || lookup.first == table;
  if (!table_allowed) throw OperationError(fmt::sprintf(kTableNotAllowed, table));
  for (const std::string* field : {&definition.search_field, &definition.result_field})
    if (!allowed.count({table, *field})) throw OperationError(fmt::sprintf(kFieldNotAllowed, *field, table));
}

// Double quotes make the checked names delimited identifiers, which are matched with their exact
// case.
std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The file name as a header parameter: one line, no quotes.
std::string HeaderFileName(const std::string& name) {
  std::string clean;
  // Drops control bytes, DEL and double quotes: for example, a"b.jpg becomes ab.jpg. Bytes from
  // 128 upward pass.
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 32 && c != '"' && c != 127) clean += c;
  return clean;
}

}  // namespace

std::vector<archive::SearchResult> SearchTable(db::Transaction& transaction,
                                               const archive::SearchDefinition& definition, const std::string& key,
                                               int situation_code) {
  CheckSearchDefinition(transaction, definition, situation_code);
  const std::string search = Quoted(definition.search_field);
  // When both fields name the same column, ignoring case, it is selected once and used for both
  // values.
  const bool one_column = SameText(definition.result_field, definition.search_field);
  std::string sql = "SELECT\n  " + search;
  if (!one_column) sql += "\n  ," + Quoted(definition.result_field);
  sql += "\nFROM\n  " + Quoted(definition.table);
  // An empty key selects every row; otherwise CONTAINING matches the key anywhere in the column.
  if (!key.empty()) sql += "\nWHERE\n  " + search + " CONTAINING :VALORE";
  sql += "\nORDER BY\n  " + search;

  db::Statement query(transaction, sql);
  if (!key.empty()) query.Bind("VALORE", key);
  std::vector<archive::SearchResult> results;
  // A key its column cannot hold (too long, or characters outside its character set) is in no row.
  if (!query.ExecuteLookup()) return results;
  while (query.Fetch()) {
    const db::Row& row = query.Current();
    const std::string found = db::Row::ToString(row.Value(size_t{0}));
    // Each result is result_prefix plus the result column: for example, prefix "AB" and value
    // "123" give "AB123".
    results.push_back({found, definition.result_prefix + (one_column ? found : db::Row::ToString(row.Value(1)))});
  }
  return results;
}

archive::SearchResponse SearchItems(request::ArchiveWork& work, const SearchRequest& request) {
  // An empty key is accepted only when show_all asks for all rows.
  if (!request.show_all && request.key.empty()) throw OperationError(kKeyMissing);
  work.RequireIdentity();
  archive::SearchResponse response;
  // The allowed lookups are those of the user's button situation, derived from info2.
  response.results =
      SearchTable(work.transaction(), request.definition, request.key, settings::ButtonSituationOf(work.user().info2));
  // No rows gives a warning, not an error.
  if (response.results.empty()) response.SetWarning(kNoResult);
  return response;
}

ItemFilesResponse ListItemFiles(request::ArchiveWork& work, const ItemFilesRequest& request) {
  if (request.item_code.empty()) throw OperationError(kItemMissing);
  work.RequireIdentity();
  ItemFilesResponse response;
  for (const archive::ItemPhoto& photo : archive::ItemPhotoTable(work.transaction()).PhotosOfItem(request.item_code))
    response.items.push_back({photo.file_name, photo.file_extension, photo.notes, photo.id});
  return response;
}

host::Answer DownloadPhoto(request::ArchiveWork& work, const DownloadRequest& request) {
  try {
    if (request.id == 0) throw OperationError(kIdMissing);
    work.RequireIdentity();
    archive::ItemPhoto photo;
    if (!archive::ItemPhotoTable(work.transaction()).Find(request.id, photo))
      throw OperationError(fmt::sprintf(kPhotoNotFound, request.id));
    // Rows are written by other programs too, and folders may hold links: only a file inside the photo's folder.
    if (photo.LeadsOutOfItsFolder()) throw OperationError(fmt::sprintf(kOutsideItsFolder, photo.id));
    const std::string file = photo.FullFileName();
    std::error_code error;
    // With an error_code, is_regular_file reports a missing or unreadable path as false instead of
    // throwing.
    if (!std::filesystem::is_regular_file(file, error)) throw OperationError(fmt::sprintf(kFileNotFound, file));
    host::Answer answer{200, {}, kOctetStream, {}};
    answer.file = http::BodyFile::Open(file);
    // The open is checked separately, since the file can still fail to open after the test.
    if (!answer.file.IsOpen()) throw OperationError(fmt::sprintf(kFileNotFound, file));
    // Only the base name goes into the header, cleaned so that it cannot end the quoted parameter
    // or the header line.
    answer.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + HeaderFileName(NameOf(file)) + "\"");
    return answer;
  } catch (const HttpError&) {
    // HTTP errors keep their status; any other failure, including a missing ID, becomes a 404 with
    // its message.
    throw;
  } catch (const std::exception& failure) {
    throw HttpError(404, failure.what());
  }
}

}  // namespace varnek::photos
