/*
 * Implements the request handlers of the hand-held's agenda app, each building an Agenda over the
 * work's transaction and answering with the types of AgendaApp.h. The configuration and insert
 * handlers load the user's settings and check them first, so a missing or broken configuration
 * fails before anything is read or written. ListContacts confirms the named operator exists,
 * queries CONTATT by day and by operator or recipient, and adds each contact's external documents.
 * InsertContact validates the day, time and attachment before touching the database, routes the
 * photo as an upload would, inserts the contact, records the attachment, then writes the file and
 * commits, deleting a newly created file if either of those last two steps fails.
 */
#include "agenda/AgendaApp.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "agenda/Agenda.h"
#include "archive/ExternalDocuments.h"
#include "archive/ItemPhoto.h"
#include "archive/PhotoFiling.h"
#include "common/Base64.h"
#include "common/Exceptions.h"
#include "common/FileContent.h"
#include "common/FileNames.h"
#include "common/TextUtils.h"
#include "db/RecordQueries.h"
#include "db/Statement.h"

namespace varnek::agenda {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSettingsMissing = "Configurazione mancante";
constexpr const char* kNoOperatorGiven = "Nessun operatore specificato";
constexpr const char* kLinkedNotFound = "Operatore agenda collegato %s non trovato in archivio";
constexpr const char* kRecipientNotFound = "Operatore agenda destinatario %s non trovato in archivio";
constexpr const char* kCustomerNotFound = "Cliente non trovato";
constexpr const char* kTimeInvalid = "Ora contatto \"%s\" non valida";
constexpr const char* kDayMissing = "Data contatto mancante";
constexpr const char* kAttachmentNameInvalid = "Nome allegato \"%s\" non valido";
constexpr const char* kAttachmentNotBase64 = "Contenuto dell'allegato non valido (Base64)";
// Both %d are megabytes rounded down by a shift of 20; a bound of 25,165,824 bytes is reported as
// 24 MB.
constexpr const char* kAttachmentTooLarge = "Allegato troppo grande (%d MB, al massimo %d MB)";
// These texts end in "\r\n" because AsStep appends the underlying failure's message after them.
constexpr const char* kContactSaveFailed = "Fallito salvataggio contatto\r\n";
constexpr const char* kAttachmentRecordFailed = "Fallita registrazione allegato contatto\r\n";
constexpr const char* kFileSaveFailed = "Fallito salvataggio file allegato\r\n";
constexpr const char* kAttachmentExtension = ".jpg";

// CONTATT keeps OPERATORE and DESTINATARIO in 10 characters: a longer name is compared as it was stored. The
// engine upper-cases the name in the column's own type, as it does the stored names, so that accented letters
// match whatever the column's character set.
constexpr const char* kSqlContactsBy =
    "SELECT * FROM CONTATT WHERE CAST(DATACONTATTO AS DATE)=:DATACONTATTO "
    "AND UPPER(OPERATORE)=UPPER(CAST(:OPERATORE AS TYPE OF COLUMN CONTATT.OPERATORE)) ORDER BY ORACONTATTO";
constexpr const char* kSqlContactsFor =
    "SELECT * FROM CONTATT WHERE CAST(DATACONTATTO AS DATE)=:DATACONTATTO "
    "AND UPPER(DESTINATARIO)=UPPER(CAST(:DESTINATARIO AS TYPE OF COLUMN CONTATT.DESTINATARIO)) ORDER BY ORACONTATTO";
const std::string kSqlCustomer =
    "SELECT " + db::SelectList(db::ColumnNamesOf<Party>()) + " FROM CLIENTI WHERE CODICE=:CODICE";

using StoredOperatorName = decltype(Contact::operator_name);

// FindCustomer drops this many leading characters from the requested code; "ABC0001" is looked up
// as "0001".
constexpr size_t kCustomerPrefixLength = 3;

// Turns a user with no settings row into the failure "Configurazione mancante" for both handlers
// that need settings.
AgendaSettings RequiredSettings(Agenda& agenda, int user_code) {
  std::optional<AgendaSettings> settings = agenda.LoadSettings(user_code);
  if (!settings) throw OperationError(kSettingsMissing);
  return *settings;
}

// The party stays empty (no code, no name) when the row has no party code; attachments are the
// external documents of the contacts situation keyed by the contact's code, read with one lookup
// per contact.
AgendaContact ToAgendaContact(const Contact& row, archive::AttachmentTables& tables) {
  AgendaContact contact;
  contact.code = row.code;
  contact.line = row.line;
  contact.day = row.day;
  contact.time = row.time;
  contact.operator_name = row.operator_name;
  contact.recipient = row.recipient;
  contact.customer_or_supplier = row.customer_or_supplier;
  contact.title = row.title;
  contact.notes = row.notes;
  contact.colour = row.colour;
  if (!row.party_code.empty()) contact.party = Party{row.party_code, row.party_name};
  for (const archive::ExternalDocument& document :
       archive::AttachedFiles(tables, archive::Situation::kContacts, row.code))
    contact.attachments.push_back(AttachedFile{document.id, document.file_name});
  return contact;
}

// Runs a step of the insert; its failure is reported behind the step's own text.
template <class Work>
void AsStep(const char* failure_text, Work&& work) {
  // Only failures derived from std::exception are rewrapped; anything else propagates unchanged.
  try {
    work();
  } catch (const std::exception& failure) {
    throw OperationError(failure_text + std::string(failure.what()));
  }
}

// One or two digits as a number of at most `max`; -1 when they are not.
int TimePart(std::string_view text, int max) {
  // With max 23, "7" gives 7, "24" gives -1, and "" or "123" give -1; two digits keep std::stoi
  // far from overflow.
  if (text.empty() || text.size() > 2 || !IsDigits(text)) return -1;
  const int value = std::stoi(std::string(text));
  return value <= max ? value : -1;
}

// The name the attached photo is filed under: "<time>-<user>-<CliFor><code>.jpg", so that its item code is the
// customer or supplier.
std::string AttachedPhotoName(DateTime now, int user_id, const NewContactRequest& request) {
  // The time takes 17 digits, then the user id padded to four digits; user 7 with "C" and code
  // "123" ends "-0007-C123.jpg".
  int year, month, day, hour, minute, second, millisecond;
  now.ToParts(year, month, day, hour, minute, second, millisecond);
  return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}{:03}-{:04}-{}{}.jpg", year, month, day, hour, minute, second,
                     millisecond, user_id, request.customer_or_supplier, request.party.code);
}

// The photo record and folder of the attachment, as an upload of the same name with the same button would get.
archive::ItemPhoto RouteAttachedPhoto(request::ArchiveWork& work, const NewContactRequest& request,
                                      const std::string& plain_name) {
  // The router picks the folder from the generated name; afterwards the stored file name becomes
  // the client's plain name with its extension changed to ".jpg".
  archive::UploadRequest upload;
  upload.user_id = request.user_id;
  upload.company = request.company;
  upload.button = request.button;
  const DateTime now = work.Now();
  upload.data.name = AttachedPhotoName(now, request.user_id, request);
  request::ButtonConfig button_row;
  const request::ButtonConfig* button = archive::FindPhotoButton(work, request.button, button_row);
  archive::PhotoRouter router(work.transaction(), now, archive::DefaultPhotoRoot(work.environment()));
  archive::ItemPhoto photo = router.Route(upload, button, request.user_id);
  photo.file_name = ChangeExtension(plain_name, kAttachmentExtension);
  return photo;
}

// Code stays 0 so InsertContact draws it from the counter; both creator fields take the user id
// narrowed to int16_t.
Contact NewContact(const NewContactRequest& request, const std::string& time, const AgendaSettings& settings,
                   const CheckedAgendaSettings& checked) {
  Contact contact;
  contact.line = checked.line_code;
  contact.day = request.day.DateOnly();
  contact.time = time;
  contact.operator_name = settings.linked_operator;
  contact.recipient = settings.recipient_operator;
  contact.title = request.title;
  contact.notes = request.notes;
  contact.customer_or_supplier = request.customer_or_supplier;  // its first character
  contact.party_code = request.party.code;
  contact.party_name = request.party.name;
  contact.creator1 = contact.creator2 = static_cast<int16_t>(request.user_id);
  // CODICEDESTPERRAGG is text, so the checked recipient code is stored in decimal.
  contact.recipient_code = std::to_string(checked.recipient_code);
  contact.colour = checked.line_colour;
  int year, month, day, hour, minute, second, millisecond;
  contact.day.ToParts(year, month, day, hour, minute, second, millisecond);
  // The time is already normalized "hh:mm", so "09:05" splits into 9 and 5; with an empty time the
  // parts of the date-only day are kept, putting start and end at midnight.
  if (!time.empty()) {
    hour = TimePart(std::string_view(time).substr(0, 2), 23);
    minute = TimePart(std::string_view(time).substr(3, 2), 59);
  }
  contact.starts_at = contact.ends_at = DateTime::FromParts(year, month, day, hour, minute);
  return contact;
}

// An attachment is held decoded in memory before it is written: one above the cap of files held in memory is
// refused before it is decoded.
void CheckAttachmentSize(const std::string& base64) {
  // Base64DecodedSizeAtMost bounds the decoded size from the text alone, so the check costs no
  // decoding.
  const uintmax_t size = Base64DecodedSizeAtMost(base64);
  if (size > kMaxFileInMemory) {
    throw OperationError(fmt::sprintf(kAttachmentTooLarge, static_cast<long long>(size >> 20),
                                      static_cast<long long>(kMaxFileInMemory >> 20)));
  }
}

// A failed decode is refused before the file is opened, so no file is created; each write step
// runs only if the stream is still good, and the close flushes so a late write error is still
// reported with the path and errno text.
void WriteAttachment(const std::string& file, const std::string& base64) {
  std::string bytes;
  if (!Base64Decode(base64, bytes)) throw OperationError(kAttachmentNotBase64);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (out) out.close();
  if (!out) throw OperationError(fmt::format("{}: {}", file, std::strerror(errno)));
}

}  // namespace

// Traces: "9:05" gives "09:05", "09:05:30" gives "09:05", while "9:5", "09:05:3", "123:00" and
// "12:34:56:78" all fail.
std::string NormalizedContactTime(const std::string& text) {
  const std::string time = Trim(text);
  if (time.empty()) return {};
  const size_t colon = time.find(':');
  // With no colon, colon + 1 wraps to 0 and the minute view becomes the whole text, but the hour
  // is already -1, so the text fails.
  const size_t second_colon = colon == std::string::npos ? colon : time.find(':', colon + 1);
  const std::string_view view(time);
  const int hour = colon == std::string::npos ? -1 : TimePart(view.substr(0, colon), 23);
  const std::string_view minutes = view.substr(colon + 1, second_colon - colon - 1);
  const int minute = hour < 0 || minutes.size() != 2 ? -1 : TimePart(minutes, 59);
  const bool seconds_fit = second_colon == std::string::npos ||
                           (view.size() - second_colon - 1 == 2 && TimePart(view.substr(second_colon + 1), 59) >= 0);
  if (minute < 0 || !seconds_fit) throw OperationError(fmt::sprintf(kTimeInvalid, text));
  return fmt::format("{:02}:{:02}", hour, minute);
}

// The colour answered is the checked line's, and Check has already replaced an empty user name
// with the logged-in one.
AgendaConfigurationResponse LoadAgendaConfiguration(request::ArchiveWork& work, const Request&) {
  Agenda agenda(work.transaction());
  AgendaSettings settings = RequiredSettings(agenda, work.user().user_code);
  const CheckedAgendaSettings checked = agenda.Check(settings, work.user().user_name);
  AgendaConfigurationResponse response;
  response.data = AgendaConfiguration{settings.linked_operator, settings.line, settings.visible_operator,
                                      settings.default_title, checked.line_colour};
  return response;
}

ContactListResponse ListContacts(request::ArchiveWork& work, const ContactListRequest& request) {
  // When both operators are sent, the linked operator wins and the recipient is ignored.
  const bool by_linked = !request.linked_operator.empty();
  if (!by_linked && request.recipient.empty()) throw OperationError(kNoOperatorGiven);
  const std::string& name = by_linked ? request.linked_operator : request.recipient;

  Agenda agenda(work.transaction());
  AgendaOperator found;
  if (!agenda.FindOperatorNamed(name, found))
    throw OperationError(fmt::sprintf(by_linked ? kLinkedNotFound : kRecipientNotFound, name));

  // The existence check uses the full name, while the query binds the name cut to the 10
  // characters CONTATT stores.
  const StoredOperatorName stored_name(name);
  db::Statement query(work.transaction(), by_linked ? kSqlContactsBy : kSqlContactsFor);
  query.BindDate("DATACONTATTO", request.day).Bind(by_linked ? "OPERATORE" : "DESTINATARIO", stored_name.Str());
  archive::AttachmentTables tables(work.transaction());
  const std::vector<Contact> rows = db::LookUpAll<Contact>(query);
  ContactListResponse response;
  for (const Contact& row : rows) response.contacts.push_back(ToAgendaContact(row, tables));
  return response;
}

// Answers the external document's file as Base64 text, found by the request's id.
AttachmentResponse DownloadAttachment(request::ArchiveWork& work, const AttachmentRequest& request) {
  archive::AttachmentTables tables(work.transaction());
  AttachmentResponse response;
  response.stream = archive::DocumentFileInBase64(tables, request.id);
  return response;
}

// A missing customer answers with a warning and an empty party instead of failing.
CustomerResponse FindCustomer(request::ArchiveWork& work, const CustomerRequest& request) {
  const std::string code(WithoutFirstCharacters(request.code, kCustomerPrefixLength));
  CustomerResponse response;
  db::Statement query(work.transaction(), kSqlCustomer);
  if (query.Bind("CODICE", code).FindFirst())
    db::ReadColumns(query.Current(), response.party);
  else
    response.SetWarning(kCustomerNotFound);
  return response;
}

// Checks that need no database (day, time, attachment name and size) run first, so a bad request
// fails before settings are read.
Response InsertContact(request::ArchiveWork& work, const NewContactRequest& request) {
  if (request.day.IsZero()) throw OperationError(kDayMissing);
  const std::string time = NormalizedContactTime(request.time);
  std::optional<std::string> plain_name;
  if (!request.attachment_name.empty()) {
    plain_name = PlainFileName(request.attachment_name);
    if (!plain_name) throw OperationError(fmt::sprintf(kAttachmentNameInvalid, request.attachment_name));
    CheckAttachmentSize(request.attachment);
  }

  Agenda agenda(work.transaction());
  AgendaSettings settings = RequiredSettings(agenda, work.user().user_code);
  const CheckedAgendaSettings checked = agenda.Check(settings, work.user().user_name);
  std::optional<archive::ItemPhoto> photo;
  if (plain_name) photo = RouteAttachedPhoto(work, request, *plain_name);

  Contact contact = NewContact(request, time, settings, checked);
  // InsertContact fills contact.code, which AttachPhotoToContact then uses to link the attachment.
  AsStep(kContactSaveFailed, [&] { agenda.InsertContact(contact); });
  // With no attachment only the contact is inserted and nothing is written to disk.
  if (!photo) return Response(Outcome::kSuccess);
  AsStep(kAttachmentRecordFailed, [&] {
    agenda.AttachPhotoToContact(contact, *photo, agenda.ContactBasePathFor(photo->folder),
                                static_cast<int16_t>(request.user_id));
  });
  // A failure from here on rolls the contact back, so the file it would have named must go too: the contact is
  // committed here, where a failed commit can still remove the file.
  const std::string file = photo->FullFileName();
  std::error_code error;
  // Remembers whether a file already sat at the path, so the cleanup below deletes only a file
  // this call created.
  const bool existed = fs::exists(file, error);
  try {
    AsStep(kFileSaveFailed, [&] { WriteAttachment(file, request.attachment); });
    work.CommitSoFar();
  } catch (...) {
    // Removal reports through the error code instead of throwing, so the original failure is the
    // one rethrown.
    if (!existed) fs::remove(file, error);
    throw;
  }
  return Response(Outcome::kSuccess);
}

}  // namespace varnek::agenda
