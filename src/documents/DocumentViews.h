#pragma once
// The JSON objects of the document routes: a document with its subject and lines, the items of the lists, and
// the filter of the document search.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/Dto.h"

namespace varnek::documents {

// The customer or supplier of a document; all empty when the registry has no such code.
struct SubjectView {
  std::string party;  // "C" or "F"
  std::string code;
  std::string name;

  template <class V>
  void Fields(V& v) {
    v("Tipo", party);
    v("Codice", code);
    v("RagSoc", name);
  }
};

struct DocumentLineView {
  int line_number = 0;
  std::string article_code;
  std::string code_extension;
  std::string description;
  double quantity = 0;
  std::string unit;
  double unit_price = 0;
  double discount = 0;  // the three discounts of the line combined
  double amount = 0;

  template <class V>
  void Fields(V& v) {
    v("NRiga", line_number);
    v("CodiceArticolo", article_code);
    v("EstensioneCodice", code_extension);
    v("Descrizione", description);
    v("Quantita", quantity);
    v("UDM", unit);
    v("PrezzoUnitario", unit_price);
    v("Sconto", discount);
    v("Importo", amount);
  }
};

struct DocumentView {
  std::string kind;  // "FT", "DDT", "ORDC", "ORDF"
  std::string line;
  std::string series_code;  // empty for invoices
  DateTime date;
  std::string number;
  double taxable_total = 0;
  double tax_total = 0;       // invoices only
  double document_total = 0;  // invoices only
  SubjectView subject;
  std::vector<DocumentLineView> lines;

  template <class V>
  void Fields(V& v) {
    v("TipoLinea", kind);
    v("Linea", line);
    v("SerDoc", series_code);
    v("DataDocumento", date, kDateOnly);
    v("NDocumento", number);
    v("TotaleImponibile", taxable_total);
    v("TotaleIVA", tax_total);
    v("TotaleDocumento", document_total);
    v("Soggetto", subject);
    v("Righe", lines);
  }
};

struct NumberingLineView {
  std::string name;

  template <class V>
  void Fields(V& v) {
    v("Nome", name);
  }
};

struct DocumentTypeView {
  std::string name;
  std::string party;  // "C" or "F"

  template <class V>
  void Fields(V& v) {
    v("Nome", name);
    v("CliFor", party);
  }
};

// One document found by a search.
struct DocumentListItem {
  int64_t id = 0;
  DateTime date;
  std::string number;
  std::string series_code;
  std::string subject_name;

  template <class V>
  void Fields(V& v) {
    v("Id", id);
    v("DataDocumento", date, kDateOnly);
    v("NDocumento", number);
    v("SerDoc", series_code);
    v("RagSoc", subject_name);
  }
};

// The filter of a document search. Only the general part and the page are always there; each other part
// narrows the search when the request carries it, even with empty values.
struct FilterGeneral {
  std::string line;
  std::string document_type;

  template <class V>
  void Fields(V& v) {
    v("Linea", line);
    v("TipoDoc", document_type);
  }
};

struct FilterRange {
  DateTime first_date;
  DateTime last_date;
  std::string first_number;
  std::string last_number;

  template <class V>
  void Fields(V& v) {
    v("DataInizio", first_date, kDateOnly);
    v("DataFine", last_date, kDateOnly);
    v("NumeroInizio", first_number);
    v("NumeroFine", last_number);
  }
};

struct FilterSubject {
  std::string name;

  template <class V>
  void Fields(V& v) {
    v("RagSoc", name);
  }
};

struct FilterText {
  std::string text;

  template <class V>
  void Fields(V& v) {
    v("Testo", text);
  }
};

struct RowsLimit {
  int first = 100;
  int skip = 0;
  int order = 0;

  template <class V>
  void Fields(V& v) {
    v("First", first);
    v("Skip", skip);
    v("Ordinamento", order);
  }
};

struct DocumentFilter {
  FilterGeneral general;
  std::optional<FilterRange> range;
  std::optional<FilterSubject> subject;
  std::optional<FilterText> contained_text;
  RowsLimit rows;

  template <class V>
  void Fields(V& v) {
    v("Generali", general);
    v("Range", range);
    v("Soggetto", subject);
    v("TestoContenuto", contained_text);
    v("RowsLimit", rows);
  }
};

}  // namespace varnek::documents
