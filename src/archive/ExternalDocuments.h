#pragma once
// Files of the management system kept under configured root folders (base paths): each stored file is an
// external document (DOCESTERNI) naming its base path, the sub-folder below it and its name, tied to the records
// it belongs to by links (DOCESTERNICOLL). Everything here works in the caller's transaction and never creates,
// copies or deletes a file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "db/GeneratedKeyTable.h"
#include "db/Record.h"
#include "db/StatementCache.h"

namespace varnek::archive {

// The kind of record a link points to, and a base path serves; stored by name (NOMESITUAZIONE, TIPOCOLLEGAMENTO).
enum class Situation {
  kUnassigned,
  kCustomerOrder,
  kSupplierOrder,
  kCorrespondence,
  kDeliveryNote,
  kGoodsInNote,
  kInvoice,
  kIncomingInvoice,
  kContacts,
  kCustomerFile,
};
const std::string& SituationName(Situation situation);
// Compared exactly (case matters); an unknown name is kUnassigned.
Situation SituationNamed(std::string_view name);

// A row of PERCORSIBASE.
struct BasePath {
  int id = 0;
  std::string folder;

  template <class V>
  void Columns(V& v) {
    v("ID", id);
    v("PERCORSO", folder);
  }
  bool Contains(std::string_view path) const;
  // The sub-folder of `folder` below this base path; empty when it is the base folder or not under it.
  std::string PartialPathOf(std::string_view folder) const;
};

// A row of PERCORSIUTENTI: a user's own sub-path below a base path.
struct UserPath {
  int user_code = 0;
  int base_path_id = 0;
  std::string folder;

  template <class V>
  void Columns(V& v) {
    v("IDUTENTE", user_code);
    v("IDPERCORSO", base_path_id);
    v("PERCORSO", folder);
  }
  // The user's folder: an absolute sub-path replaces the root.
  std::string FullFolder(std::string_view root) const;
};

// A row of DOCESTERNI.
struct ExternalDocument {
  int id = 0;
  int base_path_id = 0;
  db::TextField<200> partial_path;
  db::TextField<255> file_name;
  DateTime inserted_at;
  int16_t inserted_by = 0;
  int16_t kind = 0;

  static constexpr int16_t kServerKind = 1;  // TIPO of every row this server writes

  template <class V>
  void Columns(V& v) {
    v("ID", id, db::kKeyColumn);
    v("PERCORSOBASE", base_path_id);
    v("PERCORSOPARZIALE", partial_path);
    v("NOMEFILE", file_name);
    v("DATAORAINSERIMENTO", inserted_at);
    v("OPERATOREINSERIMENTO", inserted_by);
    v("TIPO", kind);
  }
};

// A row of DOCESTERNICOLL.
struct DocumentLink {
  int id = 0;
  int document_id = 0;
  int line = 0;
  db::TextField<64> link_kind;
  db::TextField<10> customer_code;
  db::TextField<10> supplier_code;
  int record_id = 0;
  db::TextField<128> description;

  void SetSituation(Situation situation) { link_kind = SituationName(situation); }

  template <class V>
  void Columns(V& v) {
    v("ID", id, db::kKeyColumn);
    v("IDDOCESTERNO", document_id);
    v("NRIGA", line);
    v("TIPOCOLLEGAMENTO", link_kind);
    v("CODICECLIENTE", customer_code);
    v("CODICEFORNITORE", supplier_code);
    v("RIFCOLLEGAMENTO", record_id);
    v("DESCRIZIONE", description);
  }
};

// The attachment tables over one transaction; statements are prepared on first use and kept.
class AttachmentTables {
 public:
  explicit AttachmentTables(db::Transaction& transaction)
      : statements_(transaction),
        documents_(transaction, "DOCESTERNI", "IDDOCESTERNICOUNTER"),
        links_(transaction, "DOCESTERNICOLL", "IDDOCESTERNICOLLCOUNTER") {}

  db::Transaction& transaction() const { return statements_.transaction(); }

  bool FindBasePath(int id, BasePath& to);
  // The base paths serving a situation, by ID.
  std::vector<BasePath> BasePathsOf(Situation situation);
  // The base paths of kind "scanner", by ID.
  std::vector<BasePath> ScannerBasePaths();
  bool FindUserPath(int user_code, int base_path_id, UserPath& to);

  bool FindDocument(int id, ExternalDocument& to);
  // The document of a file: an empty partial path matches the NULL it is stored as.
  bool FindDocumentAt(int base_path_id, std::string_view partial_path, std::string_view file_name,
                      ExternalDocument& to);
  // Inserts by the write convention; a record with ID 0 takes the next IDDOCESTERNICOUNTER value first.
  void InsertDocument(ExternalDocument& document);

  // The links of a record, by NRIGA.
  std::vector<DocumentLink> LinksOf(Situation situation, int record_id);
  void InsertLink(DocumentLink& link);

 private:
  db::StatementCache statements_;
  db::GeneratedKeyTable<ExternalDocument> documents_;
  db::GeneratedKeyTable<DocumentLink> links_;
};

// Where a stored file lies: the folder, the path below it when there is one, the name.
std::string StoredFileIn(std::string_view folder, std::string_view below, std::string_view name);
// Rows are written by other programs too, and folders may hold links: a file a row names (`name` at the path
// `below` under `folder`) is handed out only when that path leads only down, the name is a plain file name and
// the file, when it exists, lies inside the folder once every link is resolved. A missing file leads nowhere: the
// caller reports it missing.
bool LeadsOutOfFolder(const std::string& folder, std::string_view below, std::string_view name);

// The full file name of an external document: the base folder, the partial path when there is one, the name.
// Fails with "Doc. esterno ID %d non trovato in archivio" / "Percorso base ID %d non trovato in archivio", and
// refuses a partial path or file name that would lead out of the base folder, or a file that, its links resolved,
// lies outside it.
std::string FileOfDocument(AttachmentTables& tables, int document_id);
// The same for a document already read.
std::string FileOfDocument(AttachmentTables& tables, const ExternalDocument& document);
// The bytes of an external document's file in Base64, as the apps download attachments: the file is found as
// FileOfDocument finds it and read whole, within the cap of files held in memory (see ReadFileInMemory).
std::string DocumentFileInBase64(AttachmentTables& tables, int document_id);
// The external documents linked to a record whose files exist on disk, in NRIGA order; links to missing rows
// or files, and documents whose path or file would lead out of their base folder, are left out.
std::vector<ExternalDocument> AttachedFiles(AttachmentTables& tables, Situation situation, int record_id);

// Attaches files that lie under a base path to management-system documents (ORDC, ORDF, DDT, DDTCAR) found by
// SERDOC.
class DocumentAttacher {
 public:
  // New external documents are stamped with `now` and the operator's code.
  DocumentAttacher(AttachmentTables& tables, int16_t operator_code, DateTime now)
      : tables_(tables), operator_(operator_code), now_(now) {}

  // Chooses the situation of the document table (exact name) and its first base path.
  void ChooseBasePath(const std::string& document_table);
  // Records the file as an attachment of the document; the file must lie under the chosen base path.
  void Attach(const std::string& file, const std::string& serdoc);

 private:
  AttachmentTables& tables_;
  int16_t operator_;
  DateTime now_;
  Situation situation_ = Situation::kUnassigned;
  BasePath base_path_;
};

}  // namespace varnek::archive
