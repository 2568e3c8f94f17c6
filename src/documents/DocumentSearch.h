#pragma once
// The document search: the documents of one numbering line that a filter lets through, counted and read page
// by page. Every value of the filter is bound; the statement's text depends only on which parts of the filter
// are set and on the fixed layout of the kind.
#include <cstdint>
#include <string>
#include <vector>

#include "documents/DocumentKind.h"
#include "documents/DocumentViews.h"

namespace varnek::db {
class Statement;
class Transaction;
}  // namespace varnek::db

namespace varnek::documents {

class DocumentSearch {
 public:
  DocumentSearch(db::Transaction& transaction, const DocumentLayout& layout, const DocumentFilter& filter);

  // How many documents match; none when a text of the filter cannot be held by its column.
  int64_t Count();
  // A first date without a last date first means that very day; widened, it means from that day onward.
  bool CanWidenLoneFirstDate() const;
  void WidenLoneFirstDate();
  // One page of the matching documents in the order chosen by `rows.order` (0 to 3; another value is refused).
  std::vector<DocumentListItem> Page(const RowsLimit& rows);

  // The texts of the count and of a page in an order (0 to 3; another value is refused), for their plans.
  std::string CountSql() const;
  std::string PageSql(int order) const;

 private:
  void BindFilter(db::Statement& statement) const;

  db::Transaction& transaction_;
  const DocumentLayout& layout_;
  const DocumentFilter& filter_;
  bool lone_day_only_;
  std::string sql_;  // the filter statement
};

}  // namespace varnek::documents
