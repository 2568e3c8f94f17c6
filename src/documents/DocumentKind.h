#pragma once
// The documents of the management system the app may look at: invoices, delivery notes, customer orders and
// supplier orders. A numbering line (LINEE) says which kind its documents are; each kind keeps its headers and
// its lines in tables of its own, and names its customer or supplier by a code of the registry.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnek::documents {

// Stored in TIPO of LINEE and exchanged as "TipoLinea": "", "FT", "DDT", "ORDC", "ORDF".
enum class DocumentKind { kNone, kInvoice, kDeliveryNote, kCustomerOrder, kSupplierOrder };

// Exact comparison; any other text is kNone.
DocumentKind KindFromText(std::string_view text);
const char* KindText(DocumentKind kind);

// Whom a document is made out to: "C" a customer (CLIENTI), "F" a supplier (FORNITO).
enum class Party { kCustomer, kSupplier };

// Exactly "F" is a supplier; every other text, the empty one included, a customer.
Party PartyFromText(std::string_view text);
const char* PartyText(Party party);

// Where the customer or supplier of a document is: the registry table and the header column with its code.
struct SubjectSource {
  const char* table;
  const char* header_column;
  Party party;
};

// How the documents of one kind are stored. Delivery notes come in two layouts: those of document types linked
// to customers and those linked to suppliers, which name the supplier in CODICEFORNITORE.
struct DocumentLayout {
  DocumentKind kind;
  Party party;
  const char* header_table;
  const char* lines_table;
  const char* link_column;      // the column of a line holding its header's ID
  const char* quantity_column;  // the line's quantity
  bool has_series_code;         // the header keeps its SERDOC
  SubjectSource subject;
};

// The layout of a kind (not kNone); `party` chooses between the two delivery-note layouts and is ignored for
// the other kinds.
const DocumentLayout& LayoutOf(DocumentKind kind, Party party = Party::kCustomer);

// A series code: the line name followed by the document's ID written with 5 digits ("DDC00042").
struct SeriesCode {
  std::string line;
  int64_t id = 0;
};

// The last 5 characters are the ID (they must form an integer), everything before them the line name;
// nothing when the code cannot be read so.
std::optional<SeriesCode> ParseSeriesCode(std::string_view code);

}  // namespace varnek::documents
