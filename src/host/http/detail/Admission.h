#pragma once
#include <atomic>
#include <cstddef>

namespace varnek::http::detail {

// Counts what the server holds at once across all connections: requests in progress, and the body and answer bytes
// in memory.
class Admission {
 public:
  Admission(std::size_t initial_in_progress_limit, std::size_t in_progress_limit, std::size_t body_budget,
            std::size_t answer_budget);

  // False when the in-progress limit is reached.
  bool TryBeginRequest();
  void EndRequest();
  // After the first answer of a handler, the server is warm: the in-progress limit rises to its steady value.
  void NoteHandled();
  std::size_t InProgress() const;

  bool TryReserveBody(std::size_t bytes);
  void ReleaseBody(std::size_t bytes);
  bool TryReserveAnswer(std::size_t bytes);
  void ReleaseAnswer(std::size_t bytes);

 private:
  const std::size_t in_progress_limit_;
  const std::size_t body_budget_;
  const std::size_t answer_budget_;
  std::atomic<std::size_t> current_in_progress_limit_;
  std::atomic<std::size_t> in_progress_{0};
  std::atomic<std::size_t> body_bytes_{0};
  std::atomic<std::size_t> answer_bytes_{0};
};

// One request in progress while alive.
class RequestTicket {
 public:
  explicit RequestTicket(Admission& admission) : admission_(admission) {}
  ~RequestTicket() { admission_.EndRequest(); }
  RequestTicket(const RequestTicket&) = delete;
  RequestTicket& operator=(const RequestTicket&) = delete;

 private:
  Admission& admission_;
};

// Bytes held against one of the budgets of Admission while alive.
template <bool (Admission::*kTryReserve)(std::size_t), void (Admission::*kRelease)(std::size_t)>
class Reservation {
 public:
  explicit Reservation(Admission& admission) : admission_(admission) {}
  ~Reservation() { (admission_.*kRelease)(bytes_); }
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;

  // False, holding nothing more, when the budget cannot take `bytes` more.
  bool Grow(std::size_t bytes) {
    if (!(admission_.*kTryReserve)(bytes)) return false;
    bytes_ += bytes;
    return true;
  }

 private:
  Admission& admission_;
  std::size_t bytes_ = 0;
};

// The body of one request.
using BodyReservation = Reservation<&Admission::TryReserveBody, &Admission::ReleaseBody>;
// One answer, from the handler's return until it is written.
using AnswerReservation = Reservation<&Admission::TryReserveAnswer, &Admission::ReleaseAnswer>;

}  // namespace varnek::http::detail
