#pragma once
// Requests of one operator that read and then extend his chains take turns: two scans sent at once would each
// see the chain as it was and both confirm it, or both open a chain.
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace varnek::production {

class OperatorLocks {
 public:
  // Held while it lives; the operator's next request waits for it.
  class Hold {
   public:
    Hold(OperatorLocks& locks, int user_id, const std::string& company);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    OperatorLocks& locks_;
    std::pair<int, std::string> key_;
  };

 private:
  struct Entry {
    std::mutex turn;
    int holders = 0;  // holding or waiting; the entry goes when none is left
  };
  std::mutex mutex_;
  std::map<std::pair<int, std::string>, Entry> entries_;
};

}  // namespace varnek::production
