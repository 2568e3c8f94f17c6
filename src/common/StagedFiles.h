#pragma once
// Files that belong to a piece of database work: written first under temporary names beside their targets, and
// renamed over the targets only once that work has committed. A request that fails changes no file that was
// there, and a reader never sees a half-written file.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnek {

class StagedFiles {
 public:
  StagedFiles() = default;
  ~StagedFiles();  // removes the temporary files that were not placed
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  // Writes the bytes, flushed to disk, to a new temporary file in the target's folder (which must exist).
  // Throws OperationError "<target>: <system's reason>".
  void Write(const std::string& target, std::string_view bytes);

  // Runs `commit`, then renames every written file over its target. Requests of this process staging the same
  // targets do this one at a time, so the files of the request that committed last are the ones left, all of
  // them together (a photo and its thumbnail). When `commit` throws, nothing is placed. A rename that fails
  // after the commit is logged and throws OperationError once the others are placed.
  template <class Commit>
  void PlaceAfter(Commit&& commit) {
    TargetLocks locks(*this);
    std::forward<Commit>(commit)();
    PlaceAll();
  }

 private:
  struct Staged {
    std::string target;
    std::string temporary;
  };

  // The locks of a request's targets, taken in one order by every request.
  class TargetLocks {
   public:
    explicit TargetLocks(const StagedFiles& files);
    ~TargetLocks();
    TargetLocks(const TargetLocks&) = delete;
    TargetLocks& operator=(const TargetLocks&) = delete;

   private:
    std::vector<size_t> stripes_;
  };

  void PlaceAll();

  std::vector<Staged> staged_;
};

}  // namespace varnek
