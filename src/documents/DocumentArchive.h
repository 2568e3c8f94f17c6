#pragma once
// Reading documents, their lines and subjects, the numbering lines and the document types from the company
// archive, in the transaction of one request. Nothing here writes.
#include <optional>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "documents/DocumentKind.h"
#include "documents/DocumentViews.h"

namespace varnek::db {
class Statement;
class Transaction;
}  // namespace varnek::db

namespace varnek::documents {

// The combined discount of a line: each further discount applies to what the earlier ones left, and the sum
// is rounded to 2 decimals, halves away from zero (10, 5 and 0 give 14.5).
double CombinedDiscount(double first, double second, double third);

class DocumentArchive {
 public:
  explicit DocumentArchive(db::Transaction& transaction) : transaction_(transaction) {}

  // The kind of the documents of a numbering line; kNone when the line does not exist or has no kind.
  DocumentKind KindOfLine(const std::string& line);
  // The lines of a kind (its text as sent, as stored in TIPO) in the order read, or all lines by name when
  // the text is empty.
  std::vector<NumberingLineView> NumberingLines(const std::string& kind_text);
  std::vector<DocumentTypeView> DocumentTypesOfLine(const std::string& line);
  // Whether a document type is linked to customers or to suppliers; nothing when it does not exist.
  std::optional<Party> PartyOfDocumentType(const std::string& document_type);

  // A document of the kind by the ID in its series code, with its subject and lines. Invoices are not found
  // by series code.
  std::optional<DocumentView> FindBySeriesCode(DocumentKind kind, const std::string& series_code);
  // A document by its line, date and number, the kind being that of the line.
  std::optional<DocumentView> FindByNumber(const std::string& line, DateTime date, const std::string& number);

 private:
  // The document of the header the query finds, completed with its subject and lines.
  std::optional<DocumentView> FoundDocument(DocumentKind kind, db::Statement& header_query);
  SubjectView FindSubject(const SubjectSource& source, const std::string& code);
  std::vector<DocumentLineView> LinesOf(const DocumentLayout& layout, int64_t id);

  db::Transaction& transaction_;
};

}  // namespace varnek::documents
