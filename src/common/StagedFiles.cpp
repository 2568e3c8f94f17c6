/*
 * Stages each file in a new temporary file beside its target, flushed to disk, and records the
 * pair; PlaceAfter locks the targets, runs the commit, then renames each temporary file over its
 * target. Write adds to the staged list. PlaceAll clears each temporary name once handled. The
 * destructor removes whatever temporary names are still set, so work that never reaches PlaceAll
 * leaves no stray files.
 */
#include "common/StagedFiles.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>

#include "common/Exceptions.h"
#include "common/FileNames.h"

namespace varnek {

namespace {

// A fixed pool of mutexes; any number of target names map onto it by hash modulo this count.
constexpr size_t kStripes = 64;

// Targets share a lock when their names hash alike: rare, and only ever a short wait.
std::mutex& Stripe(size_t index) {
  static std::array<std::mutex, kStripes> stripes;
  return stripes[index];
}

std::string SystemReason(const std::string& file, int error) {
  return fmt::format("{}: {}", file, std::strerror(error));
}

// A name no other writer uses, short enough beside any target name the folder can hold.
std::string TemporaryNameIn(const std::string& folder) {
  // One generator per thread, seeded once, so concurrent writers share no state; a name clash is
  // still caught by O_EXCL.
  thread_local std::mt19937_64 random(std::random_device{}());
  return fmt::format("{}.varnek-{:016x}.tmp", folder, random());
}

bool WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    // An interrupted call is retried; a zero return counts as failure, so the loop cannot spin
    // forever.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

StagedFiles::~StagedFiles() {
  for (const Staged& file : staged_)
    if (!file.temporary.empty()) ::unlink(file.temporary.c_str());
}

void StagedFiles::Write(const std::string& target, std::string_view bytes) {
  const std::string folder = FolderOf(target);
  std::string temporary;
  int descriptor = -1;
  // O_EXCL refuses an existing file instead of reusing it; only EEXIST draws a new name, and any
  // other error leaves the loop.
  do {
    temporary = TemporaryNameIn(folder);
    descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (descriptor < 0 && errno == EEXIST);
  if (descriptor < 0) throw OperationError(SystemReason(target, errno));
  // Flushed before the rename, so that a crash cannot leave an empty file in place of one that was there.
  const bool written = WriteAll(descriptor, bytes) && ::fsync(descriptor) == 0;
  // Saved before close, which may change errno; when writing succeeded but close failed, close's
  // own errno is reported.
  const int error = errno;
  if (::close(descriptor) != 0 || !written) {
    ::unlink(temporary.c_str());
    throw OperationError(SystemReason(target, written ? errno : error));
  }
  staged_.push_back({target, temporary});
}

void StagedFiles::PlaceAll() {
  std::string failure;
  for (Staged& file : staged_) {
    // A failed rename does not stop the loop: the other files are still placed, and only the first
    // reason is thrown.
    if (std::rename(file.temporary.c_str(), file.target.c_str()) != 0) {
      const std::string reason = SystemReason(file.target, errno);
      spdlog::error("Work committed, but its file could not be put in place: {}", reason);
      if (failure.empty()) failure = reason;
      ::unlink(file.temporary.c_str());
    }
    // Cleared so that the destructor leaves this name alone.
    file.temporary.clear();
  }
  if (!failure.empty()) throw OperationError(failure);
}

StagedFiles::TargetLocks::TargetLocks(const StagedFiles& files) {
  // Sorted and deduplicated so each stripe is locked once (relocking a held std::mutex is
  // undefined) and in ascending order, so two requests sharing stripes cannot deadlock.
  for (const Staged& file : files.staged_) stripes_.push_back(std::hash<std::string>{}(file.target) % kStripes);
  std::sort(stripes_.begin(), stripes_.end());
  stripes_.erase(std::unique(stripes_.begin(), stripes_.end()), stripes_.end());
  for (size_t stripe : stripes_) Stripe(stripe).lock();
}

StagedFiles::TargetLocks::~TargetLocks() {
  for (auto stripe = stripes_.rbegin(); stripe != stripes_.rend(); ++stripe) Stripe(*stripe).unlock();
}

}  // namespace varnek
