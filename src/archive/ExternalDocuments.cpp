/*
 * Locates and attaches external documents. These are files recorded in DOCESTERNI by a base path
 * (PERCORSIBASE), an optional partial path below it and a file name, and linked to
 * management-system records through DOCESTERNICOLL by situation name and record id.
 * AttachmentTables wraps the queries and inserts on those tables. The free functions rebuild a
 * document's file path and refuse one whose stored parts lead out of its base folder.
 * DocumentAttacher works in two steps: ChooseBasePath maps a document table to its situation and
 * first base path, then Attach finds the header by SERDOC, reuses or inserts the document row and
 * adds a numbered link.
 */
#include "archive/ExternalDocuments.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <array>
#include <filesystem>

#include "common/Base64.h"
#include "common/Exceptions.h"
#include "common/FileContent.h"
#include "common/FileNames.h"
#include "db/RecordQueries.h"

namespace varnek::archive {

namespace {

// Stored situation names, translated to and from Situation by db::ToStored and db::FromStored.
// These are the texts that TIPOCOLLEGAMENTO and NOMESITUAZIONE hold.
const std::array<std::string, 10> kSituationNames = {"",       "OrdC",    "OrdF",       "Corr",     "DDT",
                                                     "DDTCar", "Fatture", "FattureCar", "CONTATTI", "FileCli"};

// printf-style messages, filled with fmt::sprintf and thrown as OperationError.
constexpr const char* kDocumentNotFound = "Doc. esterno ID %d non trovato in archivio";
constexpr const char* kBasePathNotFound = "Percorso base ID %d non trovato in archivio";
constexpr const char* kOutsideBasePath = "Doc. esterno ID %d: il file non è sotto il suo percorso base";
constexpr const char* kTableNotHandled = "Tabella %s non gestita";
constexpr const char* kNoBasePath = "Nessun percorso base configurato per la situazione %s";
constexpr const char* kFolderNotUnderBase = "Percorso %s non compabile con il percorso base %s";
constexpr const char* kSituationNotHandled = "Situazione %s non gestita";
constexpr const char* kHeaderNotFound = "Documento %s (%s) non trovato";
constexpr const char* kAlreadyAttached = "File già presente tra gli allegati";
constexpr const char* kDescription = "Data doc.: %s Num. doc.: %s";

constexpr const char* kSqlBasePath = "SELECT * FROM PERCORSIBASE WHERE ID=:ID";
// Base paths attached to a situation, lowest ID first; ChooseBasePath takes the first one.
constexpr const char* kSqlBasePathsOf =
    "SELECT B.* FROM PERCORSIBASESITUAZIONI A INNER JOIN PERCORSIBASE B ON B.ID=A.IDPERCORSO "
    "WHERE A.NOMESITUAZIONE=:NOMESITUAZIONE ORDER BY B.ID";
constexpr const char* kSqlScanners = "SELECT * FROM PERCORSIBASE WHERE SCANNER=1 ORDER BY ID";
constexpr const char* kSqlUserPath = "SELECT * FROM PERCORSIUTENTI WHERE IDUTENTE=:IDUTENTE AND IDPERCORSO=:IDPERCORSO";
constexpr const char* kSqlDocument = "SELECT * FROM DOCESTERNI WHERE ID=:ID";
// Used only when a partial path is given, since equality on PERCORSOPARZIALE cannot match the NULL
// kept for files directly in the base folder.
constexpr const char* kSqlDocumentAt =
    "SELECT * FROM DOCESTERNI WHERE PERCORSOBASE=:PERCORSOBASE AND PERCORSOPARZIALE=:PERCORSOPARZIALE "
    "AND NOMEFILE=:NOMEFILE";
// A file directly in its base folder is stored with a NULL partial path.
constexpr const char* kSqlDocumentInBase =
    "SELECT * FROM DOCESTERNI WHERE PERCORSOBASE=:PERCORSOBASE "
    "AND (PERCORSOPARZIALE IS NULL OR PERCORSOPARZIALE='') AND NOMEFILE=:NOMEFILE";
// Ordered by line number. Attach also uses the count of these rows to number a new link.
constexpr const char* kSqlLinks =
    "SELECT * FROM DOCESTERNICOLL WHERE TIPOCOLLEGAMENTO=:TIPOCOLLEGAMENTO AND RIFCOLLEGAMENTO=:RIFCOLLEGAMENTO "
    "ORDER BY NRIGA";

// The header of a management-system document an attachment is linked to.
struct DocumentHeader {
  int id = 0;
  DateTime date;
  std::string number;
  std::string customer_code;
  // Filled only from the supplier queries: the ORDF query renames CODICECLIENTE to this column,
  // and the DDTCAR query selects it directly.
  std::string supplier_code;

  template <class V>
  void Columns(V& v) {
    v("ID", id);
    // Read as a date column; Description prints only its day, month and year.
    v("DATADOCUMENTO", date, db::kDateColumn);
    v("NDOCUMENTO", number);
    v("CODICECLIENTE", customer_code);
    v("CODICEFORNITORE", supplier_code);
  }

  std::string Description() const {
    int year, month, day, hour, minute, second, millisecond;
    date.ToParts(year, month, day, hour, minute, second, millisecond);
    // Day and month take two digits and the year four, all zero-padded, in the order
    // day/month/year.
    return fmt::sprintf(kDescription, fmt::format("{:02}/{:02}/{:04}", day, month, year), number);
  }
};

// The header query of a situation's document table; null for situations without one.
const char* HeaderQueryOf(Situation situation) {
  // Only these four situations have a header table. The others get null, which Attach turns into
  // an error.
  switch (situation) {
    case Situation::kCustomerOrder:
      return "SELECT ID, DATADOCUMENTO, NDOCUMENTO, CODICECLIENTE FROM ORDC WHERE SERDOC=:SERDOC";
    case Situation::kSupplierOrder:
      return "SELECT ID, DATADOCUMENTO, NDOCUMENTO, CODICECLIENTE AS CODICEFORNITORE FROM ORDF WHERE SERDOC=:SERDOC";
    case Situation::kDeliveryNote:
      return "SELECT ID, DATADOCUMENTO, NDOCUMENTO, CODICECLIENTE FROM DDT WHERE SERDOC=:SERDOC";
    case Situation::kGoodsInNote:
      return "SELECT ID, DATADOCUMENTO, NDOCUMENTO, CODICEFORNITORE FROM DDTCAR WHERE SERDOC=:SERDOC";
    default:
      return nullptr;
  }
}

bool FileExists(const std::string& file) {
  std::error_code error;
  // The error_code overload does not throw. An unreadable path counts as no file, and so does a
  // directory.
  return std::filesystem::is_regular_file(file, error);
}

std::string FileIn(const BasePath& base, const ExternalDocument& document) {
  return StoredFileIn(base.folder, document.partial_path.Str(), document.file_name.Str());
}

bool LeadsOutOfBase(const BasePath& base, const ExternalDocument& document) {
  return LeadsOutOfFolder(base.folder, document.partial_path.Str(), document.file_name.Str());
}

}  // namespace

std::string StoredFileIn(std::string_view folder, std::string_view below, std::string_view name) {
  // An empty partial path puts the file straight in the base folder, matching the NULL partial
  // path stored for such files.
  return JoinPath(below.empty() ? std::string(folder) : JoinPath(folder, below), name);
}

bool LeadsOutOfFolder(const std::string& folder, std::string_view below, std::string_view name) {
  // Parts that fail LeadsDownOnly, or a name that is not a plain file name, count as leading out
  // without touching the disk.
  if (!LeadsDownOnly(below) || !IsPlainFileName(name)) return true;
  const std::string file = StoredFileIn(folder, below, name);
  // A file that does not exist is not reported as leading out; only an existing file is checked
  // with IsReallyInside.
  return FileExists(file) && !IsReallyInside(file, folder);
}

const std::string& SituationName(Situation situation) { return db::ToStored(kSituationNames, situation); }

Situation SituationNamed(std::string_view name) { return db::FromStored<Situation>(kSituationNames, name); }

bool BasePath::Contains(std::string_view path) const { return IsUnderFolder(path, folder); }

std::string BasePath::PartialPathOf(std::string_view path) const { return PathBelow(path, folder); }

std::string UserPath::FullFolder(std::string_view root) const {
  // A folder is absolute when it starts with a path delimiter or has a colon as its second
  // character, as in "D:\scans". Any other folder is joined below `root`, so "scans" becomes
  // root/scans.
  const bool absolute = !folder.empty() && (IsPathDelimiter(folder.front()) || folder.find(':') == 1);
  return absolute ? folder : JoinPath(root, folder);
}

bool AttachmentTables::FindBasePath(int id, BasePath& to) {
  // Each query takes the statement for its SQL text from statements_ and rebinds it, so repeated
  // lookups reuse one statement.
  return db::ReadFirst(statements_(kSqlBasePath).Bind("ID", id), to);
}

std::vector<BasePath> AttachmentTables::BasePathsOf(Situation situation) {
  return db::ReadAll<BasePath>(statements_(kSqlBasePathsOf).Bind("NOMESITUAZIONE", SituationName(situation)));
}

std::vector<BasePath> AttachmentTables::ScannerBasePaths() { return db::ReadAll<BasePath>(statements_(kSqlScanners)); }

bool AttachmentTables::FindUserPath(int user_code, int base_path_id, UserPath& to) {
  return db::ReadFirst(statements_(kSqlUserPath).Bind("IDUTENTE", user_code).Bind("IDPERCORSO", base_path_id), to);
}

bool AttachmentTables::FindDocument(int id, ExternalDocument& to) {
  return db::ReadFirst(statements_(kSqlDocument).Bind("ID", id), to);
}

bool AttachmentTables::FindDocumentAt(int base_path_id, std::string_view partial_path, std::string_view file_name,
                                      ExternalDocument& to) {
  // The in-base query has no PERCORSOPARZIALE parameter, which is why that parameter is bound only
  // for a non-empty partial path.
  db::Statement& query = statements_(partial_path.empty() ? kSqlDocumentInBase : kSqlDocumentAt);
  query.Bind("PERCORSOBASE", base_path_id).Bind("NOMEFILE", file_name);
  if (!partial_path.empty()) query.Bind("PERCORSOPARZIALE", partial_path);
  return db::ReadFirst(query, to);
}

// Attach reads document.id after this call to link the new row.
void AttachmentTables::InsertDocument(ExternalDocument& document) { documents_.Insert(document); }

std::vector<DocumentLink> AttachmentTables::LinksOf(Situation situation, int record_id) {
  return db::ReadAll<DocumentLink>(
      statements_(kSqlLinks).Bind("TIPOCOLLEGAMENTO", SituationName(situation)).Bind("RIFCOLLEGAMENTO", record_id));
}

void AttachmentTables::InsertLink(DocumentLink& link) { links_.Insert(link); }

std::string FileOfDocument(AttachmentTables& tables, int document_id) {
  ExternalDocument document;
  // A missing document row is an error here, unlike in AttachedFiles, which skips it.
  if (!tables.FindDocument(document_id, document)) throw OperationError(fmt::sprintf(kDocumentNotFound, document_id));
  return FileOfDocument(tables, document);
}

std::string FileOfDocument(AttachmentTables& tables, const ExternalDocument& document) {
  BasePath base;
  if (!tables.FindBasePath(document.base_path_id, base))
    throw OperationError(fmt::sprintf(kBasePathNotFound, document.base_path_id));
  // A found row with a zero id gives an empty path instead of an error.
  if (base.id == 0 || document.id == 0) return {};
  const std::string file = FileIn(base, document);
  // The path is built first but returned only when its stored parts stay inside the base folder.
  if (LeadsOutOfBase(base, document)) throw OperationError(fmt::sprintf(kOutsideBasePath, document.id));
  return file;
}

std::string DocumentFileInBase64(AttachmentTables& tables, int document_id) {
  // The whole file is read into memory before encoding, and the Base64 text is about four thirds
  // of the file's size.
  return Base64Encode(ReadFileInMemory(FileOfDocument(tables, document_id)));
}

std::vector<ExternalDocument> AttachedFiles(AttachmentTables& tables, Situation situation, int record_id) {
  std::vector<ExternalDocument> files;
  // A link is skipped silently when its document or base path row is missing, its file is absent,
  // or its path leads out. The result can therefore be shorter than the link list.
  for (const DocumentLink& link : tables.LinksOf(situation, record_id)) {
    ExternalDocument document;
    if (!tables.FindDocument(link.document_id, document)) continue;
    BasePath base;
    if (!tables.FindBasePath(document.base_path_id, base) || base.id == 0) continue;
    // Existence is checked here because LeadsOutOfBase lets a missing file pass.
    if (FileExists(FileIn(base, document)) && !LeadsOutOfBase(base, document)) files.push_back(document);
  }
  return files;
}

void DocumentAttacher::ChooseBasePath(const std::string& document_table) {
  static const std::array<std::pair<const char*, Situation>, 4> kTables = {{{"ORDC", Situation::kCustomerOrder},
                                                                            {"ORDF", Situation::kSupplierOrder},
                                                                            {"DDT", Situation::kDeliveryNote},
                                                                            {"DDTCAR", Situation::kGoodsInNote}}};
  // Reset first so that an unknown table leaves no earlier situation behind. The match on the
  // table name is exact and case-sensitive.
  situation_ = Situation::kUnassigned;
  for (const auto& [name, situation] : kTables)
    if (document_table == name) situation_ = situation;
  if (situation_ == Situation::kUnassigned) throw OperationError(fmt::sprintf(kTableNotHandled, document_table));
  const std::vector<BasePath> bases = tables_.BasePathsOf(situation_);
  // Throws when no base path is attached to the situation; otherwise the one with the lowest ID is
  // taken.
  if (bases.empty()) throw OperationError(fmt::sprintf(kNoBasePath, SituationName(situation_)));
  base_path_ = bases.front();
}

// ChooseBasePath must have succeeded first, because it sets the situation_ and base_path_ that
// every step below reads.
void DocumentAttacher::Attach(const std::string& file, const std::string& serdoc) {
  const std::string folder = FolderOf(file);
  // The file's folder must lie under the chosen base path, so that a partial path can be taken
  // below it.
  if (!base_path_.Contains(folder)) throw OperationError(fmt::sprintf(kFolderNotUnderBase, folder, base_path_.folder));
  const char* header_query = HeaderQueryOf(situation_);
  const std::string& situation_name = SituationName(situation_);
  if (header_query == nullptr) throw OperationError(fmt::sprintf(kSituationNotHandled, situation_name));
  db::Statement header_statement(tables_.transaction(), header_query);
  DocumentHeader header;
  // SERDOC picks the header; without a header there is no record id to link to.
  if (!db::ReadFirst(header_statement.Bind("SERDOC", serdoc), header))
    throw OperationError(fmt::sprintf(kHeaderNotFound, serdoc, situation_name));

  const std::string partial_path = base_path_.PartialPathOf(folder);
  const std::string name = NameOf(file);
  ExternalDocument document;
  // An existing row for the same base, partial path and name is reused, so a file is recorded once
  // however many records link it.
  if (!tables_.FindDocumentAt(base_path_.id, partial_path, name, document)) {
    document = ExternalDocument{};
    document.base_path_id = base_path_.id;
    document.partial_path = partial_path;
    document.file_name = name;
    document.inserted_at = now_;
    document.inserted_by = operator_;
    document.kind = ExternalDocument::kServerKind;
    tables_.InsertDocument(document);
  }
  const std::vector<DocumentLink> links = tables_.LinksOf(situation_, header.id);
  // A second link of the same file to the same record is refused with OperationError.
  for (const DocumentLink& link : links)
    if (link.document_id == document.id) throw OperationError(kAlreadyAttached);

  DocumentLink link;
  link.document_id = document.id;
  link.line = static_cast<int>(links.size()) + 1;
  link.SetSituation(situation_);
  link.customer_code = header.customer_code;
  link.supplier_code = header.supplier_code;
  link.record_id = header.id;
  // Built from the header's date and number, for example "Data doc.: dd/mm/yyyy Num. doc.: 0043".
  link.description = header.Description();
  tables_.InsertLink(link);
}

}  // namespace varnek::archive
