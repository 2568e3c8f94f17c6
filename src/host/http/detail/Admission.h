#pragma once
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace varnek::http::detail {

// Counts what the server holds at once across all connections: requests in progress, the body and answer bytes in
// memory, and per client address the requests whose bodies are still arriving.
class Admission {
 public:
  Admission(std::size_t initial_in_progress_limit, std::size_t in_progress_limit, std::size_t body_budget,
            std::size_t answer_budget, int partial_body_share_percent);

  // False when the in-progress limit is reached.
  bool TryBeginRequest();
  void EndRequest();
  // After the first answer of a handler, the server is warm: the in-progress limit rises to its steady value.
  void NoteHandled();
  std::size_t InProgress() const;
  std::size_t BodyBytes() const { return body_bytes_.load(); }
  std::size_t AnswerBytes() const { return answer_bytes_.load(); }

  bool TryReserveBody(std::size_t bytes);
  void ReleaseBody(std::size_t bytes);
  bool TryReserveAnswer(std::size_t bytes);
  void ReleaseAnswer(std::size_t bytes);

  // False when the requests from `peer` whose bodies are still arriving already hold their share of the in-progress
  // limit.
  bool TryBeginPartialBody(const std::string& peer);
  void EndPartialBody(const std::string& peer);

 private:
  const std::size_t in_progress_limit_;
  const std::size_t body_budget_;
  const std::size_t answer_budget_;
  std::atomic<std::size_t> current_in_progress_limit_;
  std::atomic<std::size_t> in_progress_{0};
  std::atomic<std::size_t> body_bytes_{0};
  std::atomic<std::size_t> answer_bytes_{0};
  const int partial_body_share_percent_;
  std::mutex partial_mutex_;
  std::unordered_map<std::string, std::size_t> partial_bodies_;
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

// One request whose body is still arriving, counted against its client's share while alive.
class PartialBodyTicket {
 public:
  PartialBodyTicket(Admission& admission, std::string peer) : admission_(admission), peer_(std::move(peer)) {}
  ~PartialBodyTicket() { admission_.EndPartialBody(peer_); }
  PartialBodyTicket(const PartialBodyTicket&) = delete;
  PartialBodyTicket& operator=(const PartialBodyTicket&) = delete;

 private:
  Admission& admission_;
  std::string peer_;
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
