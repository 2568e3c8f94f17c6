#pragma once
#include <atomic>
#include <cstddef>

namespace varnek::http::detail {

// Counts what the server holds at once across all connections: requests in progress and body bytes in memory.
class Admission {
 public:
  Admission(std::size_t initial_in_progress_limit, std::size_t in_progress_limit, std::size_t body_budget);

  // False when the in-progress limit is reached.
  bool TryBeginRequest();
  void EndRequest();
  // After the first answer of a handler, the server is warm: the in-progress limit rises to its steady value.
  void NoteHandled();
  std::size_t InProgress() const;

  bool TryReserveBody(std::size_t bytes);
  void ReleaseBody(std::size_t bytes);

 private:
  const std::size_t in_progress_limit_;
  const std::size_t body_budget_;
  std::atomic<std::size_t> current_in_progress_limit_;
  std::atomic<std::size_t> in_progress_{0};
  std::atomic<std::size_t> body_bytes_{0};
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

// Body bytes of one request held against the budget while alive.
class BodyReservation {
 public:
  explicit BodyReservation(Admission& admission) : admission_(admission) {}
  ~BodyReservation() { admission_.ReleaseBody(bytes_); }
  BodyReservation(const BodyReservation&) = delete;
  BodyReservation& operator=(const BodyReservation&) = delete;

  // False, holding nothing more, when the budget cannot take `bytes` more.
  bool Grow(std::size_t bytes);

 private:
  Admission& admission_;
  std::size_t bytes_ = 0;
};

}  // namespace varnek::http::detail
