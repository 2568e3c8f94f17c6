#include "host/http/detail/Admission.h"

namespace varnek::http::detail {
namespace {

// Adds `amount` to `counter` unless that would pass `limit`.
bool TryAdd(std::atomic<std::size_t>& counter, std::size_t amount, std::size_t limit) {
  std::size_t current = counter.load();
  do {
    if (amount > limit || current > limit - amount) return false;
  } while (!counter.compare_exchange_weak(current, current + amount));
  return true;
}

}  // namespace

Admission::Admission(std::size_t initial_in_progress_limit, std::size_t in_progress_limit, std::size_t body_budget,
                     std::size_t answer_budget)
    : in_progress_limit_(in_progress_limit),
      body_budget_(body_budget),
      answer_budget_(answer_budget),
      current_in_progress_limit_(initial_in_progress_limit) {}

bool Admission::TryBeginRequest() { return TryAdd(in_progress_, 1, current_in_progress_limit_.load()); }

void Admission::EndRequest() { --in_progress_; }

void Admission::NoteHandled() { current_in_progress_limit_ = in_progress_limit_; }

std::size_t Admission::InProgress() const { return in_progress_.load(); }

bool Admission::TryReserveBody(std::size_t bytes) { return TryAdd(body_bytes_, bytes, body_budget_); }

void Admission::ReleaseBody(std::size_t bytes) { body_bytes_ -= bytes; }

bool Admission::TryReserveAnswer(std::size_t bytes) { return TryAdd(answer_bytes_, bytes, answer_budget_); }

void Admission::ReleaseAnswer(std::size_t bytes) { answer_bytes_ -= bytes; }

}  // namespace varnek::http::detail
