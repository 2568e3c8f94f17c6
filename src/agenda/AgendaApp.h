#pragma once
// The agenda app of the hand-held: the user's agenda settings, a day's contacts of an operator with their
// attached files, the download of an attached file, a customer found by code, and a new contact with an
// optional attached photo. Failures are answered "Status" "0" with the work rolled back.
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/Dto.h"
#include "common/Request.h"
#include "common/Response.h"
#include "request/ArchiveWork.h"

namespace varnek::agenda {

// A customer or supplier of a contact.
struct Party {
  std::string code;
  std::string name;

  template <class V>
  void Fields(V& v) {
    v("Codice", code);
    v("RagSoc", name);
  }
  template <class V>
  void Columns(V& v) {
    v("CODICE", code);
    v("RAGSOC", name);
  }
};

// A file attached to a contact: its external document.
struct AttachedFile {
  int id = 0;
  std::string file_name;

  template <class V>
  void Fields(V& v) {
    v("Id", id);
    v("NomeFile", file_name);
  }
};

struct AgendaConfiguration {
  std::string linked_operator;
  std::string line;
  std::string visible_operator;
  std::string default_title;
  int colour = 0;

  template <class V>
  void Fields(V& v) {
    v("OperatoreColl", linked_operator);
    v("Linea", line);
    v("OperatoreVis", visible_operator);
    v("TitoloDefault", default_title);
    v("Colore", colour);
  }
};

struct AgendaContact {
  int code = 0;
  int line = 0;
  DateTime day;
  std::string time;  // "hh:mm"
  std::string operator_name;
  std::string recipient;
  std::string customer_or_supplier;
  std::string title;
  std::string notes;
  int colour = 0;
  Party party;
  std::vector<AttachedFile> attachments;

  template <class V>
  void Fields(V& v) {
    v("Codice", code);
    v("Linea", line);
    v("DataContatto", day, kDateOnly);
    v("OraContatto", time);
    v("Operatore", operator_name);
    v("Destinatario", recipient);
    v("CliFor", customer_or_supplier);
    v("Titolo", title);
    v("Note", notes);
    v("Colore", colour);
    v("Soggetto", party);
    v("Allegati", attachments);
  }
};

struct AgendaConfigurationResponse : Response {
  AgendaConfiguration data;

  AgendaConfigurationResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Data", data);
  }
};

struct ContactListRequest : Request {
  std::string line;  // sent by the app, not used
  std::string linked_operator;
  DateTime day;
  std::string recipient;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Linea", line);
    v("OperatoreColl", linked_operator);
    v("Data", day, kDateOnly);
    v("OperatoreDest", recipient);
  }
};

struct ContactListResponse : Response {
  std::vector<AgendaContact> contacts;

  ContactListResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Contatti", contacts);
  }
};

struct AttachmentRequest : Request {
  int id = 0;
  std::string kind;  // sent by the app, not used

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Id", id);
    v("Tipo", kind);
  }
};

// "Status" stays empty on success.
struct AttachmentResponse : Response {
  std::string stream;  // Base64 of the file

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Stream", stream);
  }
};

struct CustomerRequest : Request {
  std::string code;  // the customer code after a three-character prefix

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Codice", code);
  }
};

struct CustomerResponse : Response {
  Party party;

  CustomerResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Soggetto", party);
  }
};

struct NewContactRequest : Request {
  DateTime day;
  std::string time;  // "hh:mm"
  std::string customer_or_supplier;
  std::string title;
  std::string notes;
  int colour = 0;  // sent by the app, not used: the line's colour is stored
  Party party;
  std::string button;
  std::string attachment;       // Base64 of the attached file
  std::string attachment_name;  // empty: no attachment

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("DataContatto", day, kDateOnly);
    v("OraContatto", time);
    v("CliFor", customer_or_supplier);
    v("Titolo", title);
    v("Note", notes);
    v("Colore", colour);
    v("Soggetto", party);
    v("Pulsante", button);
    v("AllegatoStream", attachment);
    v("AllegatoNome", attachment_name);
  }
};

AgendaConfigurationResponse LoadAgendaConfiguration(request::ArchiveWork& work, const Request& request);
// The contacts recorded by "OperatoreColl", or else addressed to "OperatoreDest", on the day.
ContactListResponse ListContacts(request::ArchiveWork& work, const ContactListRequest& request);
AttachmentResponse DownloadAttachment(request::ArchiveWork& work, const AttachmentRequest& request);
// "Status" "2" with "Cliente non trovato" when there is no such customer.
CustomerResponse FindCustomer(request::ArchiveWork& work, const CustomerRequest& request);
// Inserts the contact and its attachment (file and record) all or nothing.
Response InsertContact(request::ArchiveWork& work, const NewContactRequest& request);

// "hh:mm" of a time of day written "h:mm", "hh:mm" or "hh:mm:ss" (whatever the server's locale); the empty text
// stays empty. Fails with "Ora contatto \"%s\" non valida".
std::string NormalizedContactTime(const std::string& text);

}  // namespace varnek::agenda
