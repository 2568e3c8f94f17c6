#pragma once
// The agenda of the management system as the hand-held uses it: each user's registration settings
// (VARNEK_INI_AGENDA: which operator records his entries, for which recipient, on which line), checked against the
// agenda's permission tables; the operator and line lists of the settings screen; and the contact registered
// for an uploaded photo, with the photo attached to it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/ExternalDocuments.h"
#include "archive/ItemPhoto.h"
#include "common/DateTime.h"
#include "db/GeneratedKeyTable.h"
#include "db/Record.h"
#include "db/StatementCache.h"
#include "request/ArchiveWork.h"
#include "request/ButtonConfig.h"

namespace varnek::agenda {

// A user's row of VARNEK_INI_AGENDA, also exchanged as JSON.
struct AgendaSettings {
  int user_code = 0;
  std::string user_name;
  int16_t registration_enabled = 0;
  std::string linked_operator;     // name of the operator the entries are recorded by
  std::string recipient_operator;  // name of the recipient operator
  std::string line;                // name of the agenda line
  std::string default_title;       // title of a contact for a photo without notes
  std::string visible_operator;    // kept for the app, never checked

  bool RegistrationEnabled() const { return registration_enabled == 1; }

  template <class V>
  void Fields(V& v) {
    v("UtenteCodice", user_code);
    v("UtenteNome", user_name);
    v("AbilitaRegistrazione", registration_enabled);
    v("OperatoreAgendaColl", linked_operator);
    v("OperatoreAgendaDest", recipient_operator);
    v("LineaAgenda", line);
    v("TitoloDefault", default_title);
    v("OperatoreAgendaVis", visible_operator);
  }
  template <class V>
  void Columns(V& v) {
    v("UTENTE_CODICE", user_code, db::kKeyColumn);
    v("UTENTE_NOME", user_name);
    v("ABILITA_REGISTRAZIONE", registration_enabled, db::kAlwaysWritten);
    v("OPERATORE_AGENDA_COLL", linked_operator);
    v("OPERATORE_AGENDA_DEST", recipient_operator);
    v("LINEA_AGENDA", line);
    v("TITOLO_DEFAULT", default_title);
    v("OPERATORE_AGENDA_VIS", visible_operator);
  }
};

// What checking the settings found: the line and the recipient they name.
struct CheckedAgendaSettings {
  int line_code = 0;
  int line_colour = 0;
  int recipient_code = 0;
};

// A row of OPERATOR, also a list item of the settings screen.
struct AgendaOperator {
  int code = 0;
  std::string name;

  template <class V>
  void Fields(V& v) {
    v("Codice", code);
    v("Descrizione", name);
  }
  template <class V>
  void Columns(V& v) {
    v("CODICE", code);
    v("DESCRIZIONE", name);
  }
};

// A row of LINCON, also a list item of the settings screen.
struct AgendaLine {
  int16_t code = 0;
  std::string name;
  int colour = 0;

  template <class V>
  void Fields(V& v) {
    v("Codice", code);
    v("Descrizione", name);
    v("Colore", colour);
  }
  template <class V>
  void Columns(V& v) {
    v("CODICE", code);
    v("DESCRIZIONE", name);
    v("COLORE", colour);
  }
};

enum class CustomerOrSupplier { kCustomer, kSupplier };

// A row of CONTATT.
struct Contact {
  int code = 0;
  int line = 0;
  DateTime day;
  db::TextField<5> time;  // "hh:mm"
  db::TextField<10> operator_name;
  db::TextField<10> recipient;
  db::TextField<1> customer_or_supplier;  // "C" or "F"
  db::TextField<10> party_code;
  db::TextField<10> classification;
  db::TextField<10> action;
  db::TextField<50> title;
  std::string notes;
  int16_t creator1 = 0;
  int16_t creator2 = 0;
  db::TextField<64> party_name;
  std::string recipient_code;
  int colour = 0;
  DateTime starts_at;
  DateTime ends_at;
  db::TextField<30> article_code;
  db::TextField<3> code_extension;

  // Anything but "F" reads as a customer.
  CustomerOrSupplier Party() const;
  void SetParty(CustomerOrSupplier party) { customer_or_supplier = party == CustomerOrSupplier::kSupplier ? "F" : "C"; }
  // "hh:mm" of the value's time of day; empty at midnight.
  void SetTimeFrom(DateTime value);

  template <class V>
  void Columns(V& v) {
    v("CODICE", code, db::kKeyColumn);
    v("LINEA", line);
    v("DATACONTATTO", day, db::kDateColumn);
    v("ORACONTATTO", time);
    v("OPERATORE", operator_name);
    v("DESTINATARIO", recipient);
    v("CLIFOR", customer_or_supplier);
    v("CODICECLIFOR", party_code);
    v("CLASSIFICAZIONECONTATTO", classification);
    v("AZIONE", action);
    v("TITOLO", title);
    v("NOTE", notes);
    v("OP1", creator1);
    v("OP2", creator2);
    v("RAGSOC", party_name);
    v("CODICEDESTPERRAGG", recipient_code);
    v("COLORE", colour);
    v("INIZIOCONTATTO", starts_at);
    v("FINECONTATTO", ends_at);
    v("CODICEARTICOLO", article_code);
    v("ESTENSIONECODICE", code_extension);
  }
};

// The agenda over the caller's transaction (which the caller ends).
class Agenda {
 public:
  explicit Agenda(db::Transaction& transaction)
      : statements_(transaction),
        contacts_(transaction, "CONTATT", "CODICECONTATTCOUNTER"),
        attachments_(transaction) {}

  // The user's settings; nothing when he has none.
  std::optional<AgendaSettings> LoadSettings(int user_code);
  // Checks the settings against the agenda (failing with the first problem); an empty user name becomes
  // `user_name`.
  CheckedAgendaSettings Check(AgendaSettings& settings, const std::string& user_name);
  // Checks, then writes the row of settings.user_code.
  void Save(AgendaSettings& settings, const std::string& user_name);

  // Every operator with a name, by name; fails when there is none.
  std::vector<AgendaOperator> Operators();
  // The recipients the named operator may address, by name.
  std::vector<AgendaOperator> RecipientsOf(const std::string& operator_name);
  // The lines the named operator may use, by name.
  std::vector<AgendaLine> LinesOf(const std::string& operator_name);

  // The customer's (or supplier's) name; fails with the registry's "non trovato in anagrafica" message.
  std::string PartyName(CustomerOrSupplier party, const std::string& code);
  // Inserts by the write convention (CODICE from CODICECONTATTCOUNTER when 0) and advances CONTATOREMODIFICHE.
  void InsertContact(Contact& contact);

  // The contact of a photo about to be stored under `rule`, with the photo attached to it through a base path
  // of the contacts (`user_id` is the hand-held user creating it).
  Contact RegisterPhotoContact(const AgendaSettings& settings, const CheckedAgendaSettings& checked,
                               const archive::ItemPhoto& photo, archive::RoutingRule rule, int user_id);

  bool FindOperatorNamed(const std::string& name, AgendaOperator& to);
  // The first base path of the contacts that holds the folder; fails when there is none.
  archive::BasePath ContactBasePathFor(const std::string& folder);
  // Records the photo's file as the first attachment of an inserted contact, stamped with the photo's time
  // and `inserted_by`.
  void AttachPhotoToContact(const Contact& contact, const archive::ItemPhoto& photo, const archive::BasePath& base,
                            int16_t inserted_by);

 private:
  AgendaOperator RequiredOperator(const std::string& name);

  db::StatementCache statements_;
  db::GeneratedKeyTable<Contact> contacts_;
  archive::AttachmentTables attachments_;
};

// The agenda's step of a photo upload (bound into the photo routes by the application): when the user's settings
// enable registration, the photo's contact, under the button's routing rule, with the photo attached. Its failure
// is prefixed "Impossibile registrare in agenda\r\n".
void RegisterUploadedPhoto(request::ArchiveWork& work, const archive::ItemPhoto& photo,
                           const request::ButtonConfig* button);

}  // namespace varnek::agenda
