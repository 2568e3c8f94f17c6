#pragma once
// Production data input: a scanned reading under the button's data rule, the note on the operator's latest
// reading, and the operator's data-input settings.
#include <string>

#include "common/Request.h"
#include "common/Response.h"
#include "host/http/Client.h"
#include "production/chains/OperatorLocks.h"
#include "request/ArchiveWork.h"

namespace varnek::production {

struct ReadingRequest : Request {
  std::string reading;     // the scanned text, or the opening text when the app opens the screen
  int situation_code = 0;  // sent by the app and not used: the server takes the user's own
  std::string button_code;
  int confirm = 0;  // 1: the operator confirmed the question the last answer asked

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Dato", reading);
    v("CodiceSituazione", situation_code);
    v("ControlloCodice", button_code);
    v("Conferma", confirm);
  }
};

struct ReadingResponse : Response {
  bool lookup = false;

  ReadingResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Ricerca", lookup);
  }
};

struct NoteRequest : Request {
  std::string note;
  int situation_code = 0;  // not used
  std::string button_code;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Note", note);
    v("CodiceSituazione", situation_code);
    v("ControlloCodice", button_code);
  }
};

struct NoteResponse : Response {
  std::string note;

  NoteResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Note", note);
  }
};

// The operator's data-input settings as the app shows and edits them.
struct DataInputSettings {
  std::string correlation;  // "user" or "dato1"
  bool extra_mode = false;
  std::string default_reading2;
  bool show_all = false;

  template <class V>
  void Fields(V& v) {
    v("Correlazione", correlation);
    v("ModalitaExtra", extra_mode);
    v("Dato2Default", default_reading2);
    v("MostraTutto", show_all);
  }
};

struct SettingsRequest : Request {
  DataInputSettings settings;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Impostazioni", settings);
  }
};

struct SettingsResponse : Response {
  DataInputSettings settings;

  SettingsResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Impostazioni", settings);
  }
};

// The set-up failures answer through the kStatusZero channel; once the request's transaction has started,
// a failure is answered "0" and everything written (a refused or abandoned reading) is committed.
ReadingResponse InputReading(request::ArchiveWork& work, http::Client& outside, OperatorLocks& locks,
                             const ReadingRequest& request);
// Sets the note of the operator's latest reading (or hands it to the print associations under their rule).
Response InputNote(request::ArchiveWork& work, http::Client& outside, const NoteRequest& request);
// The note of the operator's latest reading; empty when he has none.
NoteResponse OutputNote(request::ArchiveWork& work, const Request& request);
SettingsResponse ReadSettings(request::ArchiveWork& work, const Request& request);
// Stores the mode, the default DATO2 and "MostraTutto"; the correlation is not the app's to change.
Response StoreSettings(request::ArchiveWork& work, const SettingsRequest& request);

}  // namespace varnek::production
