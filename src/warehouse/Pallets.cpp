/*
 * Answers the pallet scan and the attachment download. FindPallet first checks the scanned code
 * against the archive's package code format. It then follows the package to its delivery-note
 * line, the incoming note, the optional supplier and the note's attached files, and fails with an
 * OperationError at the first link that is missing. DownloadPalletAttachment returns a file only
 * after a query confirms that the attachment is linked to an incoming note with at least one
 * pallet row, so an id taken from elsewhere in the archive is refused.
 */
#include "warehouse/Pallets.h"

#include <fmt/printf.h>

#include "archive/ExternalDocuments.h"
#include "common/Exceptions.h"
#include "db/Statement.h"
#include "host/JsonRoutes.h"
#include "warehouse/GoodsInStore.h"

namespace varnek::warehouse {

namespace {

constexpr const char* kNotRecognized = "Non riconosciuto";
constexpr const char* kPalletNotFound = "Pallet %s non trovato";
constexpr const char* kLineNotFound = "Il pallet %s fa riferimento alla linea %s che non è stata trovata";
constexpr const char* kNotAnIncomingLine = "Il pallet %s fa riferimento alla linea %s che non è di tipo \"DDTCar\"";
constexpr const char* kNoteNotFound = "Il pallet %s fa riferimento al DDTCar ID %d che non è stato trovato";
constexpr const char* kSupplierNotFound =
    "Il pallet %s fa riferimento al fornitore %s che non è stato trovato (DDTCar ID %d)";
constexpr const char* kNotAPalletAttachment = "Allegato ID %d non trovato tra gli allegati dei pallet";

// Matches the attachment by document id and link type, then requires a COLPAL_IN row whose IDDOCIN
// is the linked record; FIRST 1 stops at one match because only existence matters.
constexpr const char* kSqlPalletAttachment =
    "SELECT FIRST 1 A.ID FROM DOCESTERNICOLL A WHERE A.IDDOCESTERNO=:IDDOCESTERNO AND "
    "A.TIPOCOLLEGAMENTO=:TIPOCOLLEGAMENTO AND EXISTS(SELECT 1 FROM COLPAL_IN B WHERE B.IDDOCIN=A.RIFCOLLEGAMENTO)";

// True when the query returns a row; the link type is the goods-in note situation's name, the same
// situation FindPallet lists attachments for.
bool IsPalletAttachment(db::Transaction& transaction, int document_id) {
  db::Statement query(transaction, kSqlPalletAttachment);
  query.Bind("IDDOCESTERNO", document_id)
      .Bind("TIPOCOLLEGAMENTO", archive::SituationName(archive::Situation::kGoodsInNote));
  return query.ExecuteAndFetchFirst();
}

}  // namespace

PalletResponse FindPallet(request::ArchiveWork& work, const PalletRequest& request) {
  PalletResponse response;
  host::KeepOnFailure keep(response);
  // Set before any check, so a failed answer still carries the scanned code as the header
  // promises.
  response.barcode = request.code;
  // The format check comes first, so a code of the wrong shape is refused without touching the
  // goods-in tables.
  if (!ReadPackageCodeFormat(work.archive()).Accepts(request.code)) throw OperationError(kNotRecognized);

  GoodsInStore store(work.transaction());
  ReceivedPackage package;
  if (!store.FindPackage(request.code, package)) throw OperationError(fmt::sprintf(kPalletNotFound, request.code));
  // The messages below quote the package's stored code rather than the request text.
  const std::string& code = package.code.Str();
  archive::NumberingLine line;
  if (!store.lines().Find(package.note_line, line))
    throw OperationError(fmt::sprintf(kLineNotFound, code, package.note_line.Str()));
  // A line that exists but is not an incoming-note line is refused, and the message names the line
  // by its name rather than its code.
  if (!IsIncomingNoteLine(line)) throw OperationError(fmt::sprintf(kNotAnIncomingLine, code, line.name));
  IncomingNote note;
  if (!store.FindNote(package.note_id, note)) throw OperationError(fmt::sprintf(kNoteNotFound, code, package.note_id));
  response.note = {note.id, note.date, note.number, note.line};

  // A note without a supplier code answers an empty supplier, while a code that does not resolve
  // fails the whole lookup.
  if (!note.supplier_code.empty()) {
    Supplier supplier;
    if (!store.FindSupplier(note.supplier_code, supplier))
      throw OperationError(fmt::sprintf(kSupplierNotFound, code, note.supplier_code, note.id));
    response.supplier = {supplier.code, supplier.name};
  }

  archive::AttachmentTables attachments(work.transaction());
  for (const archive::ExternalDocument& document :
       archive::AttachedFiles(attachments, archive::Situation::kGoodsInNote, note.id))
    response.attachments.push_back({document.id, document.file_name});
  return response;
}

AttachmentResponse DownloadPalletAttachment(request::ArchiveWork& work, const AttachmentRequest& request) {
  AttachmentResponse response;
  // Checked before the file is read, so the attachment tables are opened only for an id that
  // passed.
  if (!IsPalletAttachment(work.transaction(), request.id))
    throw OperationError(fmt::sprintf(kNotAPalletAttachment, request.id));
  archive::AttachmentTables attachments(work.transaction());
  response.stream = archive::DocumentFileInBase64(attachments, request.id);
  return response;
}

}  // namespace varnek::warehouse
