/*
 * Keeps the server's shared counters: lock-free compare-and-swap for requests in progress and the
 * two byte budgets, and a mutex-guarded map of partial bodies per client address. The in-progress
 * limit starts at its initial value and NoteHandled raises it to the steady one. Each Try call
 * either reserves or leaves the counter unchanged, and the caller must make the matching release.
 */
#include "host/http/detail/Admission.h"

#include <algorithm>

namespace varnek::http::detail {
namespace {

// Adds `amount` to `counter` unless that would pass `limit`.
bool TryAdd(std::atomic<std::size_t>& counter, std::size_t amount, std::size_t limit) {
  // Written to avoid overflow. Example: limit 10, current 8, amount 3 gives 8 > 7, so false;
  // amount 2 gives 8 > 8, false, so the sum becomes 10. A failed exchange reloads `current`, and
  // the check runs again.
  std::size_t current = counter.load();
  do {
    if (amount > limit || current > limit - amount) return false;
  } while (!counter.compare_exchange_weak(current, current + amount));
  return true;
}

}  // namespace

// The share percent is clamped to 1..100.
Admission::Admission(std::size_t initial_in_progress_limit, std::size_t in_progress_limit, std::size_t body_budget,
                     std::size_t answer_budget, int partial_body_share_percent)
    : in_progress_limit_(in_progress_limit),
      body_budget_(body_budget),
      answer_budget_(answer_budget),
      current_in_progress_limit_(initial_in_progress_limit),
      partial_body_share_percent_(std::clamp(partial_body_share_percent, 1, 100)) {}

bool Admission::TryBeginRequest() { return TryAdd(in_progress_, 1, current_in_progress_limit_.load()); }

void Admission::EndRequest() { --in_progress_; }

void Admission::NoteHandled() { current_in_progress_limit_ = in_progress_limit_; }

std::size_t Admission::InProgress() const { return in_progress_.load(); }

bool Admission::TryReserveBody(std::size_t bytes) { return TryAdd(body_bytes_, bytes, body_budget_); }

void Admission::ReleaseBody(std::size_t bytes) { body_bytes_ -= bytes; }

bool Admission::TryBeginPartialBody(const std::string& peer) {
  // Example: limit 1024 at 25 % gives 256; at least 1, so a tiny limit still admits one. The share
  // follows the current limit, so it grows after warm-up.
  const std::size_t share =
      std::max<std::size_t>(1, current_in_progress_limit_.load() * partial_body_share_percent_ / 100);
  std::lock_guard lock(partial_mutex_);
  // A new peer gets a zero entry, which the increment then fills.
  std::size_t& count = partial_bodies_[peer];
  if (count >= share) {
    if (count == 0) partial_bodies_.erase(peer);
    return false;
  }
  ++count;
  return true;
}

void Admission::EndPartialBody(const std::string& peer) {
  std::lock_guard lock(partial_mutex_);
  auto found = partial_bodies_.find(peer);
  if (found == partial_bodies_.end()) return;
  // Removing entries at zero keeps the map to peers with bodies still arriving.
  if (--found->second == 0) partial_bodies_.erase(found);
}

bool Admission::TryReserveAnswer(std::size_t bytes) { return TryAdd(answer_bytes_, bytes, answer_budget_); }

void Admission::ReleaseAnswer(std::size_t bytes) { answer_bytes_ -= bytes; }

}  // namespace varnek::http::detail
