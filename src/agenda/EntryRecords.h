#pragma once
// Entry records: the app adds a text to a lookup table of the management system, or searches it, under the
// button the operator pressed; the button's control row names the table and the column. A new record's code
// continues the numbering of that table's codes.
#include <optional>
#include <string>
#include <string_view>

#include "archive/SearchAnswer.h"
#include "common/Request.h"
#include "common/Response.h"
#include "request/ArchiveWork.h"

namespace varnek::agenda {

// "Status" codes of the entry routes besides "1" and "2".
enum class EntryStatus {
  kNotEntryButton = -1,  // the button's data rule is not the entry rule: nothing added or searched
  kFailed = -2,          // the duplicate test, the new code or the insert failed
  kAlreadyPresent = -3,  // "Errore: Già presente"
};

struct NewEntryRequest : Request {
  std::string text;
  std::string button;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Testo", text);
    v("Pulsante", button);
  }
};

struct EntrySearchRequest : Request {
  std::string key;
  archive::SearchDefinition definition;  // sent by the app, not used: the control row decides
  std::string button;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("ValoreChiave", key);
    v("DatiRicerca", definition);
    v("Pulsante", button);
  }
};

Response InsertEntry(request::ArchiveWork& work, const NewEntryRequest& request);
archive::SearchResponse SearchEntries(request::ArchiveWork& work, const EntrySearchRequest& request);

// The code after `highest`: its number plus one, zero-padded to its length ("0099" -> "0100", "" -> "1").
// Nothing when `highest` is not a decimal number.
std::optional<std::string> NextCode(std::string_view highest);

}  // namespace varnek::agenda
