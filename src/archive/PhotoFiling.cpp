/*
 * Turns an upload request into an ItemPhoto record and files it in a folder tree on disk. Route
 * fills the record from the request and the optional button row, and starts from the button's
 * image path or the default root. RouteByRule then appends folder levels by the photo's routing
 * rule, creating each one as it goes. Folder names come from look-ups on the router's transaction,
 * either fixed queries or one built from the button's configured table and columns. The date
 * folder uses the router's fixed clock value, not the time of each call.
 */
#include "archive/PhotoFiling.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <filesystem>

#include "common/Exceptions.h"
#include "common/FileNames.h"
#include "common/TextUtils.h"
#include "db/Catalogue.h"
#include "db/Record.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek::archive {

namespace {

constexpr const char* kFolderCreationFailed = "Creazione cartella fallita: %s";
constexpr const char* kInvalidFileName = "Nome file non valido: \"%s\"";
constexpr const char* kRuleNotForPhotos =
    "La regola di instradamento foto %d (VARNEKCONTROL.REGOLAINSTRADAMENTOFOTO) non è gestita per le foto";

constexpr const char* kSqlCustomerName = "SELECT RAGSOC FROM CLIENTI WHERE CODICE=:CODICE";
constexpr const char* kSqlSupplierName = "SELECT RAGSOC FROM FORNITO WHERE CODICE=:CODICE";
constexpr const char* kSqlPatientName = "SELECT NOMECOMPLETO FROM PAZIENTI WHERE ANPACOD=:CODICE";
constexpr const char* kSqlPhotoCode = "SELECT SIGLAOUTPUT FROM SIGLEFOTO WHERE SIGLAINPUT=:CODICE";
// An article of the article master: its code and its code extension.
struct ArticleCode {
  std::string code;
  std::string extension;

  template <class V>
  void Columns(V& v) {
    v("CODICE", code);
    v("ESTENSIONE", extension);
  }
};
// The article look-up has two steps. First, code and extension joined must equal the item code, so
// "ABC01" finds CODICE "ABC" with ESTENSIONE "01". A NULL extension makes the joined text NULL in
// SQL, so articles without one are found only by the second query, on the exact code.
const std::string kSqlArticleWithExtension =
    "SELECT " + db::SelectList(db::ColumnNamesOf<ArticleCode>()) + " FROM ANAMAG WHERE CODICE||ESTENSIONE=:CODICE";
const std::string kSqlArticleWithout = "SELECT " + db::SelectList(db::ColumnNamesOf<ArticleCode>()) +
                                       " FROM ANAMAG WHERE CODICE=:CODICE AND ESTENSIONE IS NULL";

constexpr const char* kButtonNotFound =
    "VARNEKCONTROL.CONTROLLOCODICE %s non trovato in archivio (codice situazione %d)";
constexpr const char* kDefaultRootFolder = "scan";

// Each of these characters is dropped wherever it appears. Both path delimiters are among them, so
// a cleaned name never adds more than one folder level.
constexpr std::string_view kRemovedFromFolderNames = "\r\n\"*/:<>?\\|";

// "yyyy mm dd"
std::string DateFolderOf(DateTime now) {
  int year, month, day, hour, minute, second, millisecond;
  now.ToParts(year, month, day, hour, minute, second, millisecond);
  return fmt::format("{:04} {:02} {:02}", year, month, day);
}

std::string FirstLineTrimmed(std::string_view text) { return Trim(text.substr(0, text.find_first_of("\r\n"))); }

// "20240305093015123-0007-A1.jpg" -> "2024 03 05 093015123-0007-A1.jpg"
std::string SpacedDateName(const std::string& name) {
  // A part that starts past the end comes out empty instead of making substr throw: "2024031"
  // gives "2024 03 1 ", with a trailing blank.
  auto part = [&](size_t from, size_t count = std::string::npos) {
    return from < name.size() ? name.substr(from, count) : std::string();
  };
  return part(0, 4) + " " + part(4, 2) + " " + part(6, 2) + " " + part(8);
}

}  // namespace

const request::ButtonConfig* FindPhotoButton(request::ArchiveWork& work, const std::string& button_code,
                                             request::ButtonConfig& to) {
  const int situation = work.UserSituationCode(false);
  if (situation == 0 || button_code.empty()) return nullptr;
  // A missing row is an error only once both a situation and a button code are known; the pointer
  // returned points at the caller's `to`.
  if (!work.FindButton(situation, button_code, to))
    throw OperationError(fmt::sprintf(kButtonNotFound, button_code, situation));
  return &to;
}

std::string DefaultPhotoRoot(const settings::Environment& environment) {
  return environment.folder + kDefaultRootFolder;
}

bool UploadedFile::IsVideo() const {
  const std::string upper = UpperAscii(extension);
  return upper == "MP4" || upper == ".MP4" || upper == "MOV" || upper == ".MOV";
}

// Whatever follows the second '-' is the code, further dashes included; with fewer than two dashes
// the whole name is kept. "20240305093015123-0007-A1.jpg" gives "A1", and "PHOTO-1.JPG" gives
// "PHOTO-1".
std::string ItemCodeOfName(std::string_view name) {
  const size_t first = name.find('-');
  const size_t second = first == std::string_view::npos ? first : name.find('-', first + 1);
  std::string code(second == std::string_view::npos ? name : name.substr(second + 1));
  if (code.size() >= 4 && SameText(std::string_view(code).substr(code.size() - 4), ".JPG"))
    code.resize(code.size() - 4);
  return code;
}

std::string TitleOfNotes(std::string_view notes) {
  while (!notes.empty()) {
    const size_t end = notes.find_first_of("\r\n");
    std::string_view line = notes.substr(0, end);
    const size_t tag = line.find(kTitleTag);
    if (tag != std::string_view::npos) return db::CutText(line.substr(tag + std::string_view(kTitleTag).size()), 64);
    if (end == std::string_view::npos) break;
    // A CRLF pair is consumed as one break, and a lone CR or LF as one, so "a\r\nb" gives the
    // lines "a" and "b" with no empty line between them.
    notes.remove_prefix(end + (notes.substr(end, 2) == "\r\n" ? 2 : 1));
  }
  return {};
}

std::string CleanFolderName(std::string_view text) {
  std::string clean;
  for (char c : text)
    if (kRemovedFromFolderNames.find(c) == std::string_view::npos) clean += c;
  while (!clean.empty() && static_cast<unsigned char>(clean.back()) < 33) clean.pop_back();
  return clean;
}

void PhotoRouter::AppendFolder(ItemPhoto& photo, std::string_view name) {
  const std::string clean = CleanFolderName(name);
  // A name that would climb out of the folder (or stay in it) adds no level.
  if (clean.empty() || clean == "." || clean == "..") return;
  photo.folder = JoinPath(photo.folder, clean);
  std::error_code error;
  // Only this last level is created, nested below the levels added by earlier calls. An existing
  // folder is not an error, but a missing root makes the first level fail and throw.
  std::filesystem::create_directory(photo.folder, error);
  if (error) throw OperationError(fmt::sprintf(kFolderCreationFailed, photo.folder));
}

void PhotoRouter::AppendDateFolder(ItemPhoto& photo) { AppendFolder(photo, DateFolderOf(now_)); }

std::string PhotoRouter::LookUp(const char* sql, const std::string& value) {
  db::Statement query(transaction_, sql);
  query.Bind("CODICE", value);
  return query.FindFirst() ? db::Row::ToString(query.Current().Value(size_t{0})) : std::string();
}

std::string PhotoRouter::LookUpConfigured(const request::ButtonConfig& button, const std::string& value) {
  // Table and columns come from the control row: checked against the catalogue and quoted. A look-up that
  // fails in any way finds nothing.
  try {
    db::Database& archive = transaction_.Owner();
    const std::string& table = button.lookup_table;
    // data_field2, when set, is the column returned, and lookup_field otherwise; result_field is
    // the column compared with the value. This gives, for example, SELECT NAME FROM T WHERE
    // CODE=:CODICE.
    const std::string& field = button.data_field2.empty() ? button.lookup_field : button.data_field2;
    const std::string sql = "SELECT " + db::CheckedFieldName(table, field, archive, &transaction_) + "\nFROM " +
                            db::CheckedTableName(table, archive, &transaction_) + "\nWHERE " +
                            db::CheckedFieldName(table, button.result_field, archive, &transaction_) + "=:CODICE";
    return LookUp(sql.c_str(), value);
  } catch (const std::exception&) {
    return {};
  }
}

ItemPhoto PhotoRouter::Route(const UploadRequest& request, const request::ButtonConfig* button, int user_id) {
  const std::optional<std::string> name = PlainFileName(request.data.name);
  if (!name) throw OperationError(fmt::sprintf(kInvalidFileName, Abbreviated(request.data.name, 100)));
  ItemPhoto photo;
  photo.taken_at = now_;
  photo.operator_code = static_cast<int16_t>(user_id);
  photo.file_name = *name;
  photo.SetFileExtension(request.data.extension);
  photo.status = kActiveStatus;
  photo.notes = request.data.notes;
  photo.SetRule(button ? RoutingRuleOf(button->photo_routing_rule) : RoutingRule::kRootOnly);
  photo.item_code = ItemCodeOfName(*name);
  photo.title = TitleOfNotes(request.data.notes);
  if (request.reserved)
    photo.classification = kReservedClass;
  else if (HasCoverTag(request.data.notes))
    photo.classification = kCoverClass;
  photo.folder = button && !button->image_path.empty() ? button->image_path : default_root_;
  // The extension is the app's too: it must not carry a folder either.
  const std::string full_name = photo.FullFileName();
  // This check runs before RouteByRule, so a rejected name creates no folder. The part checked is
  // the full name past the folder and its delimiter, extension included.
  if (!IsPlainFileName(std::string_view(full_name).substr(WithTrailingDelimiter(photo.folder).size())))
    throw OperationError(fmt::sprintf(kInvalidFileName, Abbreviated(request.data.name, 100)));
  RouteByRule(photo, button);
  return photo;
}

void PhotoRouter::RouteByRule(ItemPhoto& photo, const request::ButtonConfig* button) {
  const std::string& item = photo.item_code;
  switch (photo.Rule()) {
    case RoutingRule::kRootOnly:
      return;
    case RoutingRule::kCustomerName:
      AppendFolder(photo, LookUp(kSqlCustomerName, item));
      AppendDateFolder(photo);
      return;
    case RoutingRule::kPatient: {
      const std::string patient = LookUp(kSqlPatientName, item);
      // Item "123" with the patient name "A B" gives the folder "123_A B"; without a match the
      // folder is just "123".
      AppendFolder(photo, patient.empty() ? item : item + "_" + CleanFolderName(patient));
      AppendDateFolder(photo);
      return;
    }
    case RoutingRule::kArticleMaster: {
      // This rule adds no folder: a found article only replaces the photo's item code and code
      // extension.
      db::Statement query(transaction_, kSqlArticleWithExtension);
      query.Bind("CODICE", item);
      bool found = query.FindFirst();
      if (!found) {
        query.SetSql(kSqlArticleWithout);
        query.Bind("CODICE", item);
        found = query.FindFirst();
      }
      if (found) {
        ArticleCode article;
        db::ReadColumns(query.Current(), article);
        photo.item_code = article.code;
        photo.code_extension = article.extension;
      }
      return;
    }
    case RoutingRule::kCustomerNamePhotoCode: {
      const std::string first_line = FirstLineTrimmed(photo.notes);
      const std::string code = first_line.empty() ? std::string() : LookUp(kSqlPhotoCode, first_line);
      AppendFolder(photo, LookUp(kSqlCustomerName, item));
      // With photo code "X", "20240305093015123-0007-A1.jpg" becomes "X 2024 03 05
      // 093015123-0007-A1.jpg" directly in the customer folder. Without a code, the spaced name
      // goes in a date folder below it.
      photo.file_name = SpacedDateName(photo.file_name);
      if (!code.empty())
        photo.file_name = CleanFolderName(code) + " " + photo.file_name;
      else
        AppendDateFolder(photo);
      return;
    }
    case RoutingRule::kCustomerAfterCli:
    case RoutingRule::kSupplierAfterFor: {
      const bool customer = photo.Rule() == RoutingRule::kCustomerAfterCli;
      // The prefix is cut off for the look-up, so "CLI00042" looks up customer "00042"; an item
      // without the prefix is looked up as the empty code.
      const std::string code = StartsWithText(item, customer ? "CLI" : "FOR") ? item.substr(3) : std::string();
      AppendFolder(photo, LookUp(customer ? kSqlCustomerName : kSqlSupplierName, code));
      AppendDateFolder(photo);
      return;
    }
    case RoutingRule::kLookupTable: {
      if (button == nullptr || button->lookup_table.empty() || button->lookup_field.empty() ||
          button->result_field.empty())
        return;
      std::string value = item;
      if (!button->result_prefix.empty())
        value = StartsWithText(item, button->result_prefix) ? item.substr(button->result_prefix.size()) : "";
      AppendFolder(photo, LookUpConfigured(*button, value));
      AppendDateFolder(photo);
      return;
    }
    case RoutingRule::kDocument:
      AppendFolder(photo, item);
      AppendDateFolder(photo);
      return;
    // The job-order rule, and any value not handled above, reaches the throw below, which shows
    // the stored rule number.
    case RoutingRule::kJobOrder:
      break;
  }
  throw OperationError(fmt::sprintf(kRuleNotForPhotos, photo.routing_rule));
}

}  // namespace varnek::archive
