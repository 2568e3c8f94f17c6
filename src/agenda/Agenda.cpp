/*
 * Checks and stores a user's agenda settings, lists operators, recipients and lines, and turns an
 * uploaded item photo into an agenda contact with the photo attached. RegisterUploadedPhoto is the
 * entry for uploads: it loads the user's settings, stops when there are none or registration is
 * off, lets Check resolve the linked operator, recipient and line into codes, then
 * RegisterPhotoContact inserts the contact, advances the change counter and inserts the external
 * document and its link. All queries go through statements_, so every write shares that one
 * transaction. Problems surface as OperationError with an Italian message.
 */
#include "agenda/Agenda.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include "common/Exceptions.h"
#include "common/FileNames.h"
#include "common/TextUtils.h"
#include "db/Catalogue.h"
#include "db/RecordQueries.h"
#include "db/Transaction.h"

namespace varnek::agenda {

namespace {

// Messages of the OperationError thrown below; the ones with %s are filled by fmt::sprintf in
// printf style.
constexpr const char* kUserMissing = "Utente non specificato";
// The trailing CR LF puts the underlying cause, appended by RegisterUploadedPhoto, on its own
// line.
constexpr const char* kRegistrationFailed = "Impossibile registrare in agenda\r\n";
constexpr const char* kLinkedNotSet = "Operatore agenda collegato non impostato";
constexpr const char* kLinkedNotFound = "Operatore agenda collegato %s non trovato in archivio";
constexpr const char* kRecipientNotSet = "Operatore agenda destinatario non impostato";
constexpr const char* kRecipientNotFound = "Operatore agenda destinatario %s non trovato in archivio";
constexpr const char* kRecipientNotAllowed = "Il destinatario %s non è disponibile per l'operatore %s";
constexpr const char* kLineNotSet = "Linea agenda non impostata";
constexpr const char* kLineNotFound = "Linea agenda %s non trovata in archivio";
constexpr const char* kLineNotAllowed = "La linea %s non è disponibile per l'operatore %s";
constexpr const char* kNoOperators = "Nessun operatore codificato";
constexpr const char* kOperatorNotFound = "Operatore coll. %s non trovato in archivio";
constexpr const char* kCustomerNotFound = "Cliente codice %s non trovato in anagrafica";
constexpr const char* kSupplierNotFound = "Fornitore codice %s non trovato in anagrafica";
constexpr const char* kNoContactBase =
    "Non è stato trovato nessun percorso base configurato per archiviare gli allegati dei contatti";
constexpr const char* kFolderNotUnderContactBase =
    "La directory configurata per archiviare le foto non è compatibile con nessun percorso base configurato per "
    "archiviare gli allegati dei contatti";

constexpr const char* kSqlSettings = "SELECT * FROM VARNEK_INI_AGENDA WHERE UTENTE_CODICE=:UTENTE_CODICE";
// The table's key (UTENTE_CODICE) decides between update and insert.
const std::string kSqlSaveSettings = db::UpdateOrInsertSql("VARNEK_INI_AGENDA", db::ColumnNamesOf<AgendaSettings>());
constexpr const char* kSqlOperatorNamed = "SELECT * FROM OPERATOR WHERE DESCRIZIONE=:DESCRIZIONE";
// A count above zero means the linked operator may address that recipient; the line query below
// works the same way.
constexpr const char* kSqlRecipientAllowed =
    "SELECT COUNT(*) FROM OPAGEOP WHERE OPERATORE=:OPERATORE AND OPVISIBILE=:OPVISIBILE";
constexpr const char* kSqlLineNamed = "SELECT * FROM LINCON WHERE DESCRIZIONE=:DESCRIZIONE";
constexpr const char* kSqlLineAllowed =
    "SELECT COUNT(*) FROM LINEEAGEOP WHERE OPERATORE=:OPERATORE AND LINEAVISIBILE=:LINEAVISIBILE";
constexpr const char* kSqlOperators = "SELECT * FROM OPERATOR ORDER BY DESCRIZIONE";
// OPAGEOP pairs an operator with the operators it may see; the join returns the visible operators'
// own rows, by name.
constexpr const char* kSqlRecipients =
    "SELECT B.* FROM OPAGEOP A INNER JOIN OPERATOR B ON A.OPVISIBILE=B.CODICE WHERE A.OPERATORE=:OPERATORE "
    "ORDER BY B.DESCRIZIONE";
constexpr const char* kSqlLines =
    "SELECT B.* FROM LINEEAGEOP A INNER JOIN LINCON B ON A.LINEAVISIBILE=B.CODICE WHERE A.OPERATORE=:OPERATORE "
    "ORDER BY B.DESCRIZIONE";
// The name of a customer (CLIENTI) or supplier (FORNITO).
struct PartyNameRow {
  std::string name;

  // ReadColumns and ColumnNamesOf both walk this list, so a field added here joins both name
  // SELECTs and is read back.
  template <class V>
  void Columns(V& v) {
    v("RAGSOC", name);
  }
};
const std::string kSqlCustomerName =
    "SELECT " + db::SelectList(db::ColumnNamesOf<PartyNameRow>()) + " FROM CLIENTI WHERE CODICE=:CODICE";
const std::string kSqlSupplierName =
    "SELECT " + db::SelectList(db::ColumnNamesOf<PartyNameRow>()) + " FROM FORNITO WHERE CODICE=:CODICE";
constexpr const char* kChangeCounter = "CONTATOREMODIFICHE";
// "CLI" or "FOR" in front of the customer's or supplier's code of an item.
constexpr size_t kPartyPrefixLength = 3;

// Reads every row into R and drops those with an empty name, e.g. an operator whose DESCRIZIONE is
// blank never appears in a list.
template <class R>
std::vector<R> NamedRows(db::Statement& query) {
  std::vector<R> rows;
  for (query.Execute(); query.Fetch();) {
    R row;
    db::ReadColumns(query.Current(), row);
    if (!row.name.empty()) rows.push_back(std::move(row));
  }
  return rows;
}

// The first line of a text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

}  // namespace

// Only "F" means supplier; any other value, empty included, reads as customer, so callers test
// customer_or_supplier for emptiness first.
CustomerOrSupplier Contact::Party() const {
  return customer_or_supplier == "F" ? CustomerOrSupplier::kSupplier : CustomerOrSupplier::kCustomer;
}

// Exact midnight, all parts zero, counts as no time and leaves an empty string; otherwise HH:MM
// with seconds dropped, e.g. 09:05:30 gives "09:05" while 00:00:01 gives "00:00".
void Contact::SetTimeFrom(DateTime value) {
  int year, month, day, hour, minute, second, millisecond;
  value.ToParts(year, month, day, hour, minute, second, millisecond);
  time = (hour | minute | second | millisecond) == 0 ? std::string() : fmt::format("{:02}:{:02}", hour, minute);
}

// nullopt when the user has no row in VARNEK_INI_AGENDA.
std::optional<AgendaSettings> Agenda::LoadSettings(int user_code) {
  db::Statement& query = statements_(kSqlSettings).Bind("UTENTE_CODICE", user_code);
  if (!query.FindFirst()) return std::nullopt;
  AgendaSettings settings;
  db::ReadColumns(query.Current(), settings);
  return settings;
}

// Looks the operator up by description and fills to only on a hit; with duplicate descriptions the
// first row returned wins.
bool Agenda::FindOperatorNamed(const std::string& name, AgendaOperator& to) {
  db::Statement& query = statements_(kSqlOperatorNamed).Bind("DESCRIZIONE", name);
  if (!query.FindFirst()) return false;
  db::ReadColumns(query.Current(), to);
  return true;
}

// Checks run in a fixed order and the first failure throws: user code, linked operator, recipient
// present and visible to it, line present and visible to it. An empty user_name is filled in the
// caller's settings, which Save then stores.
CheckedAgendaSettings Agenda::Check(AgendaSettings& settings, const std::string& user_name) {
  if (settings.user_code == 0) throw OperationError(kUserMissing);
  if (settings.user_name.empty()) settings.user_name = user_name;

  const std::string& linked_name = settings.linked_operator;
  if (linked_name.empty()) throw OperationError(kLinkedNotSet);
  AgendaOperator linked;
  if (!FindOperatorNamed(linked_name, linked)) throw OperationError(fmt::sprintf(kLinkedNotFound, linked_name));

  if (settings.recipient_operator.empty()) throw OperationError(kRecipientNotSet);
  AgendaOperator recipient;
  if (!FindOperatorNamed(settings.recipient_operator, recipient))
    throw OperationError(fmt::sprintf(kRecipientNotFound, settings.recipient_operator));
  if (db::CountOf(
          statements_(kSqlRecipientAllowed).Bind("OPERATORE", linked.code).Bind("OPVISIBILE", recipient.code)) == 0)
    throw OperationError(fmt::sprintf(kRecipientNotAllowed, recipient.name, linked_name));

  if (settings.line.empty()) throw OperationError(kLineNotSet);
  db::Statement& line_query = statements_(kSqlLineNamed).Bind("DESCRIZIONE", settings.line);
  if (!line_query.FindFirst()) throw OperationError(fmt::sprintf(kLineNotFound, settings.line));
  AgendaLine line;
  db::ReadColumns(line_query.Current(), line);
  if (db::CountOf(statements_(kSqlLineAllowed).Bind("OPERATORE", linked.code).Bind("LINEAVISIBILE", line.code)) == 0)
    throw OperationError(fmt::sprintf(kLineNotAllowed, line.name, linked_name));

  // The codes a contact needs, so RegisterPhotoContact does not query them again.
  return CheckedAgendaSettings{line.code, line.colour, recipient.code};
}

// Check runs first, so settings that fail it are never written; its codes are not needed here. The
// key UTENTE_CODICE decides between update and insert.
void Agenda::Save(AgendaSettings& settings, const std::string& user_name) {
  Check(settings, user_name);
  db::Statement& save = statements_(kSqlSaveSettings);
  db::BindColumns(save, settings);
  save.Execute();
}

std::vector<AgendaOperator> Agenda::Operators() {
  std::vector<AgendaOperator> operators = NamedRows<AgendaOperator>(statements_(kSqlOperators));
  // Also thrown when every operator has a blank name, since NamedRows leaves those out.
  if (operators.empty()) throw OperationError(kNoOperators);
  return operators;
}

AgendaOperator Agenda::RequiredOperator(const std::string& name) {
  AgendaOperator found;
  if (!FindOperatorNamed(name, found)) throw OperationError(fmt::sprintf(kOperatorNotFound, name));
  return found;
}

std::vector<AgendaOperator> Agenda::RecipientsOf(const std::string& operator_name) {
  const AgendaOperator linked = RequiredOperator(operator_name);
  return NamedRows<AgendaOperator>(statements_(kSqlRecipients).Bind("OPERATORE", linked.code));
}

std::vector<AgendaLine> Agenda::LinesOf(const std::string& operator_name) {
  const AgendaOperator linked = RequiredOperator(operator_name);
  return NamedRows<AgendaLine>(statements_(kSqlLines).Bind("OPERATORE", linked.code));
}

// The code is looked up in CLIENTI or FORNITO by party; an unknown code throws rather than giving
// an empty name.
std::string Agenda::PartyName(CustomerOrSupplier party, const std::string& code) {
  const bool customer = party == CustomerOrSupplier::kCustomer;
  db::Statement& query = statements_(customer ? kSqlCustomerName : kSqlSupplierName).Bind("CODICE", code);
  if (!query.FindFirst()) throw OperationError(fmt::sprintf(customer ? kCustomerNotFound : kSupplierNotFound, code));
  PartyNameRow row;
  db::ReadColumns(query.Current(), row);
  return row.name;
}

// The counter moves by one in the same transaction and only once the insert has returned.
void Agenda::InsertContact(Contact& contact) {
  contacts_.Insert(contact);
  db::Transaction& transaction = statements_.transaction();
  db::AdvanceGenerator(kChangeCounter, transaction.Owner(), 1, &transaction);
}

// The first contacts base path that contains the folder is chosen; none configured and none
// matching throw different messages.
archive::BasePath Agenda::ContactBasePathFor(const std::string& folder) {
  const std::vector<archive::BasePath> bases = attachments_.BasePathsOf(archive::Situation::kContacts);
  if (bases.empty()) throw OperationError(kNoContactBase);
  for (const archive::BasePath& base : bases)
    if (base.Contains(folder)) return base;
  throw OperationError(kFolderNotUnderContactBase);
}

Contact Agenda::RegisterPhotoContact(const AgendaSettings& settings, const CheckedAgendaSettings& checked,
                                     const archive::ItemPhoto& photo, archive::RoutingRule rule, int user_id) {
  // Resolved before anything is written, so a folder outside every contacts base fails with
  // nothing inserted.
  const archive::BasePath base = ContactBasePathFor(photo.folder);

  Contact contact;
  contact.line = checked.line_code;
  contact.day = photo.taken_at.DateOnly();
  contact.SetTimeFrom(photo.taken_at);
  contact.operator_name = settings.linked_operator;
  contact.recipient = settings.recipient_operator;
  // The "after" rules strip the three-letter prefix, e.g. item code "CLI00042" gives customer
  // "00042"; an unlisted rule sets no party, and the name lookup below is skipped.
  switch (rule) {
    case archive::RoutingRule::kRootOnly:
    case archive::RoutingRule::kCustomerName:
    case archive::RoutingRule::kPatient:
    case archive::RoutingRule::kCustomerNamePhotoCode:
      contact.SetParty(CustomerOrSupplier::kCustomer);
      contact.party_code = photo.item_code;
      break;
    case archive::RoutingRule::kCustomerAfterCli:
    case archive::RoutingRule::kSupplierAfterFor:
      contact.SetParty(rule == archive::RoutingRule::kCustomerAfterCli ? CustomerOrSupplier::kCustomer
                                                                       : CustomerOrSupplier::kSupplier);
      contact.party_code = WithoutFirstCharacters(photo.item_code, kPartyPrefixLength);
      break;
    default:
      break;
  }
  if (!contact.customer_or_supplier.empty()) contact.party_name = PartyName(contact.Party(), contact.party_code.Str());
  // With notes, the title is their first line, e.g. "Guasto\r\nvedi foto" gives title "Guasto";
  // without notes the configured default title is used.
  if (!photo.notes.empty()) {
    contact.title = FirstLine(photo.notes);
    contact.notes = ReplaceLineEnds(photo.notes, "\r\n", false);
  } else {
    contact.title = settings.default_title;
  }
  // Both creator fields carry the uploading user's id, narrowed to int16_t.
  contact.creator1 = contact.creator2 = static_cast<int16_t>(user_id);
  contact.recipient_code = std::to_string(checked.recipient_code);
  contact.colour = checked.line_colour;
  // The contact starts and ends at the moment the photo was taken.
  contact.starts_at = contact.ends_at = photo.taken_at;
  // The contact goes in first, since the attachment link carries contact.code as it stands after
  // the insert.
  InsertContact(contact);
  AttachPhotoToContact(contact, photo, base, photo.operator_code);
  return contact;
}

void Agenda::AttachPhotoToContact(const Contact& contact, const archive::ItemPhoto& photo,
                                  const archive::BasePath& base, int16_t inserted_by) {
  archive::ExternalDocument document;
  document.base_path_id = base.id;
  document.partial_path = base.PartialPathOf(photo.folder);
  document.file_name = NameOf(photo.FullFileName());
  document.inserted_at = photo.taken_at;
  document.inserted_by = inserted_by;
  document.kind = archive::ExternalDocument::kServerKind;
  attachments_.InsertDocument(document);

  archive::DocumentLink link;
  link.document_id = document.id;
  link.line = 1;
  link.SetSituation(archive::Situation::kContacts);
  if (contact.Party() == CustomerOrSupplier::kCustomer)
    link.customer_code = contact.party_code.Str();
  else
    link.supplier_code = contact.party_code.Str();
  link.record_id = contact.code;
  attachments_.InsertLink(link);
}

// A missing button falls back to kRootOnly, which treats the item code as a customer code. Errors
// from Check and RegisterPhotoContact are rethrown behind kRegistrationFailed; those from
// LoadSettings pass through unchanged.
void RegisterUploadedPhoto(request::ArchiveWork& work, const archive::ItemPhoto& photo,
                           const request::ButtonConfig* button) {
  Agenda agenda(work.transaction());
  std::optional<AgendaSettings> settings = agenda.LoadSettings(work.user().user_code);
  if (!settings || !settings->RegistrationEnabled()) return;
  const archive::RoutingRule rule =
      button ? archive::RoutingRuleOf(button->photo_routing_rule) : archive::RoutingRule::kRootOnly;
  try {
    const CheckedAgendaSettings checked = agenda.Check(*settings, work.user().user_name);
    agenda.RegisterPhotoContact(*settings, checked, photo, rule, work.user_id());
  } catch (const std::exception& failure) {
    throw OperationError(kRegistrationFailed + std::string(failure.what()));
  }
}

}  // namespace varnek::agenda
