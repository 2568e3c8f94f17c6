#pragma once
// The answer of a free search in a management-system table: the photo app's search and the entry records' search
// answer alike.
#include <string>
#include <vector>

#include "common/Response.h"

namespace varnek::archive {

// A table search: the column searched, the column returned (each value after the prefix).
struct SearchDefinition {
  std::string table;
  std::string search_field;
  std::string result_field;
  std::string result_prefix;

  template <class V>
  void Fields(V& v) {
    v("TabellaRicerca", table);
    v("CampoRicerca", search_field);
    v("CampoRitorno", result_field);
    v("PrefissoRitorno", result_prefix);
  }
};

struct SearchResult {
  std::string found;     // the searched column's value
  std::string returned;  // the prefix and the returned column's value

  template <class V>
  void Fields(V& v) {
    v("ValoreRicerca", found);
    v("ValoreRitorno", returned);
  }
};

struct SearchResponse : Response {
  std::vector<SearchResult> results;

  SearchResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("DatiRitorno", results);
  }
};

}  // namespace varnek::archive
