#pragma once
#include <map>
#include <memory>
#include <string>

#include "db/Statement.h"

namespace varnek::db {

// The statements of an access class over one transaction, each prepared on first use and kept for the
// object's lifetime (keyed by SQL text).
class StatementCache {
 public:
  explicit StatementCache(Transaction& transaction) : transaction_(transaction) {}

  Statement& operator()(const std::string& sql) {
    std::unique_ptr<Statement>& slot = statements_[sql];
    if (!slot) slot = std::make_unique<Statement>(transaction_, sql);
    return *slot;
  }
  Transaction& transaction() const { return transaction_; }

 private:
  Transaction& transaction_;
  std::map<std::string, std::unique_ptr<Statement>> statements_;
};

}  // namespace varnek::db
