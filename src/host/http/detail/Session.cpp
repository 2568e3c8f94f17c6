#include "host/http/detail/Session.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "host/http/detail/HeadRules.h"
#include "host/http/detail/Text.h"

namespace varnek::http::detail {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using boost::asio::ip::tcp;

namespace {

constexpr std::size_t kReadChunk = 16 * 1024;
constexpr std::size_t kMaxReasonBytes = 200;
// After an answer that closes the connection, what the client still sends is read and dropped for a while: closing
// with unread data would reset the connection, and the client could lose the answer.
constexpr std::chrono::seconds kLingerTime{2};
constexpr std::chrono::seconds kCancelGrace{1};
// While a handler waits on an outside service its limit is not running: its deadline is looked at again this often.
constexpr std::chrono::milliseconds kOutsideRecheck{250};
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

std::string ToString(beast::string_view text) { return std::string(text.data(), text.size()); }

constexpr const char* kRequestIdField = "X-Request-Id";

// Framing, connection management and the request's id belong to the server, whatever the handler says.
bool IsServerOwnedField(std::string_view name) {
  return EqualsIgnoringCase(name, "Content-Length") || EqualsIgnoringCase(name, "Transfer-Encoding") ||
         EqualsIgnoringCase(name, "Connection") || EqualsIgnoringCase(name, "Server") ||
         EqualsIgnoringCase(name, kRequestIdField);
}

Request MakeHead(const bhttp::request<bhttp::string_body>& message, const std::string& peer) {
  Request head;
  head.method = ToString(message.method_string());
  head.target = ToString(message.target());
  head.path = head.target.substr(0, head.target.find('?'));
  for (const auto& field : message) head.headers.Add(ToString(field.name_string()), ToString(field.value()));
  head.peer = peer;
  head.request_id = RequestIdOf(head.headers.Find(kRequestIdField));
  return head;
}

Response PlainAnswer(int status) {
  Response response;
  response.status = status;
  response.headers.Add("Content-Type", "text/plain; charset=utf-8");
  response.body = ToString(bhttp::obsolete_reason(bhttp::int_to_status(status)));
  return response;
}

bool IsValidStatus(int status) { return status >= 100 && status <= 999; }

thread_local GiveUpSlot* t_give_up_slot = nullptr;

template <class Stream>
constexpr bool kEncrypted = std::is_same_v<Stream, TlsStream>;

Response RunHandler(const Handler& handler, Request& request) {
  try {
    Response response = handler(request);
    if (IsValidStatus(response.status)) return response;
  } catch (...) {
    // The host answers its own failures; an exception reaching here is a fault of the handler.
  }
  return PlainAnswer(500);
}

// A renderer that fails still leaves the refusal answered, with a plain text.
Response RenderRefusal(const RefusalRenderer& render, Refusal refusal, const Request* head) {
  Response response = PlainAnswer(StatusOf(refusal));
  if (render) {
    try {
      response = render(refusal, head);
    } catch (...) {
      response = PlainAnswer(StatusOf(refusal));
    }
  }
  response.status = StatusOf(refusal);
  response.close = true;
  return response;
}

// The status line and the fields of an answer, whatever its body.
template <class Message>
void FillHead(Message& message, const Response& response, unsigned version, const std::string& server_name,
              const std::string& request_id, bool close) {
  message.version(version);
  message.result(static_cast<unsigned>(response.status));
  std::string reason = OneLine(response.reason, kMaxReasonBytes);
  if (!reason.empty()) message.reason(reason);
  message.set(bhttp::field::server, server_name);
  for (const Field& field : response.headers) {
    if (IsToken(field.name) && !IsServerOwnedField(field.name)) message.insert(field.name, OneLine(field.value));
  }
  message.set(kRequestIdField, request_id);
  message.keep_alive(!close);
}

bool IsParseError(const beast::error_code& ec) {
  return ec.category() == bhttp::make_error_code(bhttp::error::bad_chunk).category();
}

}  // namespace

struct GiveUpSlot {
  std::mutex mutex;
  GiveUpPlan plan;
};

std::size_t SessionRegistry::Add(const std::shared_ptr<Connection>& session) {
  std::lock_guard lock(mutex_);
  if (stopping_) return 0;
  sessions_.emplace(session.get(), Entry{session});
  return ++counted_;
}

void SessionRegistry::StopCounting(const Connection* session) {
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(session);
  if (found == sessions_.end() || !found->second.counted) return;
  found->second.counted = false;
  --counted_;
}

void SessionRegistry::Remove(const Connection* session) {
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(session);
  if (found == sessions_.end()) return;
  if (found->second.counted) --counted_;
  sessions_.erase(found);
  if (sessions_.empty()) emptied_.notify_all();
}

// The action runs outside the lock: releasing the last reference to a session removes it from the registry.
template <class Action>
void SessionRegistry::ForEach(Action action) {
  std::vector<std::shared_ptr<Connection>> alive;
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, entry] : sessions_) {
      if (auto locked = entry.session.lock()) alive.push_back(std::move(locked));
    }
  }
  for (const auto& session : alive) action(*session);
}

void SessionRegistry::StopAll() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ForEach([](Connection& session) { session.Stop(); });
}

void SessionRegistry::GiveUpAll() {
  ForEach([](Connection& session) { session.GiveUp(); });
}

void SessionRegistry::CloseAll() {
  ForEach([](Connection& session) { session.Close(); });
}

std::size_t SessionRegistry::Count() {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

bool SessionRegistry::WaitUntilEmpty(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return emptied_.wait_for(lock, timeout, [this] { return sessions_.empty(); });
}

template <class Stream>
void Session<Stream>::TakeSocket() {
  beast::error_code ec;
  tcp::endpoint remote = Socket().remote_endpoint(ec);
  if (!ec) peer_ = remote.address().to_string();
  Socket().set_option(tcp::no_delay(true), ec);
}

template <class Stream>
Session<Stream>::~Session() {
  context_.sessions.Remove(this);
}

template <class Stream>
template <class Function>
void Session<Stream>::RunOnStrand(Function function) {
  net::post(stream_.get_executor(),
            [self = this->shared_from_this(), function = std::move(function)]() mutable { function(*self); });
}

template <class Stream>
void Session<Stream>::Start(bool over_capacity) {
  RunOnStrand([over_capacity](Session& self) {
    if constexpr (kEncrypted<Stream>) {
      // The handshake has the header's deadline: a client that never finishes it (or speaks plain HTTP) is only
      // closed, without touching the other connections.
      self.ArmDeadline(Clock::now() + self.context_.options.header_deadline);
      self.stream_.async_handshake(
          boost::asio::ssl::stream_base::server,
          [self = self.shared_from_this(), over_capacity](beast::error_code ec) { self->OnOpened(ec, over_capacity); });
    } else {
      self.OnOpened({}, over_capacity);
    }
  });
}

template <class Stream>
void Session<Stream>::OnOpened(beast::error_code ec, bool over_capacity) {
  if (ec || phase_ == Phase::kClosed) return CloseOnStrand();
  if (over_capacity) return Refuse(Refusal::kBusy, nullptr);
  WaitForRequest();
}

template <class Stream>
void Session<Stream>::Stop() {
  RunOnStrand([](Session& self) { self.StopOnStrand(); });
}

template <class Stream>
void Session<Stream>::GiveUp() {
  RunOnStrand([](Session& self) { self.GiveUpOnStrand(GiveUpCause::kStopping); });
}

template <class Stream>
void Session<Stream>::Close() {
  RunOnStrand([](Session& self) { self.CloseOnStrand(); });
}

template <class Stream>
void Session<Stream>::WaitForRequest() {
  if (stopping_) return CloseOnStrand();
  request_.reset();
  parser_.reset();
  reservation_.reset();
  head_searched_ = 0;
  budget_exhausted_ = false;
  version_ = 11;
  head_method_ = false;
  served_ = Served();
  phase_ = buffer_.size() == 0 ? Phase::kIdle : Phase::kHead;
  if (phase_ == Phase::kHead) started_ = Clock::now();
  ArmDeadline(Clock::now() +
              (phase_ == Phase::kIdle ? context_.options.idle_timeout : context_.options.header_deadline));
  ReadHead();
}

template <class Stream>
void Session<Stream>::ReadHead() {
  std::string_view buffered = Buffered();
  std::size_t head_end = FindHeadEnd(buffered, head_searched_);
  std::size_t max_header_bytes = context_.options.max_header_bytes;
  if (head_end != std::string_view::npos && head_end <= max_header_bytes) {
    return OnHeadComplete(buffered.substr(0, head_end));
  }
  if (head_end != std::string_view::npos || buffered.size() > max_header_bytes) {
    return Refuse(Refusal::kHeaderTooLarge, nullptr);
  }
  if (deadline_passed_) return OnReadFailed();
  head_searched_ = buffered.size() < 3 ? 0 : buffered.size() - 3;
  stream_.async_read_some(
      buffer_.prepare(kReadChunk),
      [self = this->shared_from_this()](beast::error_code ec, std::size_t bytes) { self->OnHeadBytes(ec, bytes); });
}

template <class Stream>
void Session<Stream>::OnHeadBytes(beast::error_code ec, std::size_t bytes) {
  if (ec) return OnReadFailed();
  buffer_.commit(bytes);
  if (phase_ == Phase::kIdle) {
    phase_ = Phase::kHead;
    started_ = Clock::now();
    ArmDeadline(Clock::now() + context_.options.header_deadline);
  }
  ReadHead();
}

template <class Stream>
void Session<Stream>::OnHeadComplete(std::string_view head) {
  if (auto fault = CheckHeadBlock(head, context_.options.max_header_count)) return Refuse(*fault, nullptr);
  if (!ParseHead(head)) return;
  buffer_.consume(head.size());
  request_ = MakeHead(parser_->get(), peer_);
  unsigned version = parser_->get().version();
  version_ = version == 10 ? 10 : 11;
  if (auto fault = CheckRequestHead(*request_, version, context_.options.max_target_length)) {
    return Refuse(*fault, &*request_);
  }
  AdmitRequest();
}

// Refuses the request itself when Beast's parser does.
template <class Stream>
bool Session<Stream>::ParseHead(std::string_view head) {
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(context_.options.max_header_bytes));
  parser_->body_limit(context_.options.max_body);
  beast::error_code ec;
  std::size_t used = parser_->put(net::buffer(head.data(), head.size()), ec);
  if (ec == bhttp::error::body_limit) {
    request_ = MakeHead(parser_->get(), peer_);
    Refuse(Refusal::kBodyTooLargeDeclared, &*request_);
    return false;
  }
  if (ec || used != head.size() || !parser_->is_header_done()) {
    Refuse(Refusal::kMalformed, nullptr);
    return false;
  }
  return true;
}

template <class Stream>
void Session<Stream>::AdmitRequest() {
  if (!context_.admission.TryBeginRequest()) return Refuse(Refusal::kBusy, &*request_);
  ticket_.emplace(context_.admission);
  reservation_ = std::make_shared<BodyReservation>(context_.admission);
  const auto declared = parser_->content_length();
  if (declared && !reservation_->Grow(*declared)) return Refuse(Refusal::kBusy, &*request_);
  // A body still to arrive holds its place while it trickles in: one client may hold only its share of them.
  const bool body_arrived = parser_->is_done() || (declared && buffer_.size() >= *declared);
  if (!body_arrived) {
    if (!context_.admission.TryBeginPartialBody(peer_)) return Refuse(Refusal::kBusy, &*request_);
    partial_body_.emplace(context_.admission, peer_);
  }
  keep_alive_ = parser_->get().keep_alive();
  head_method_ = parser_->get().method() == bhttp::verb::head;
  phase_ = Phase::kBody;
  SendContinueIfAsked();
}

// A client that asks first sends its body only once the request has passed every check above.
template <class Stream>
void Session<Stream>::SendContinueIfAsked() {
  const std::string* expect = request_->headers.Find("Expect");
  if (parser_->is_done() || version_ != 11 || expect == nullptr || !EqualsIgnoringCase(*expect, "100-continue")) {
    return ReadBody();
  }
  ArmDeadline(Clock::now() + context_.options.write_timeout);
  net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                   [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                     if (ec) return self->CloseOnStrand();
                     self->ReadBody();
                   });
}

template <class Stream>
std::chrono::milliseconds Session<Stream>::BodyDeadline(std::uint64_t bytes) const {
  std::size_t rate = context_.options.body_min_bytes_per_second;
  std::chrono::milliseconds scaled{rate == 0 ? 0 : bytes * 1000 / rate};
  return std::max(context_.options.body_min_deadline, scaled);
}

template <class Stream>
void Session<Stream>::ReadBody() {
  if (parser_->is_done()) return Dispatch();
  ArmDeadline(Clock::now() + BodyDeadline(parser_->content_length().value_or(0)));
  if (parser_->chunked()) {
    on_chunk_header_ = [this](std::uint64_t size, beast::string_view, beast::error_code& ec) {
      if (!ReserveChunk(size)) ec = net::error::no_buffer_space;
    };
    parser_->on_chunk_header(on_chunk_header_);
  }
  bhttp::async_read(stream_, buffer_, *parser_,
                    [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->OnBody(ec); });
}

// A chunked body is held against the budget, and given time, chunk by chunk as it grows.
template <class Stream>
bool Session<Stream>::ReserveChunk(std::uint64_t size) {
  if (!reservation_->Grow(size)) {
    budget_exhausted_ = true;
    return false;
  }
  std::size_t rate = context_.options.body_min_bytes_per_second;
  if (rate != 0) ArmDeadline(deadline_ + std::chrono::milliseconds(size * 1000 / rate));
  return true;
}

template <class Stream>
void Session<Stream>::OnBody(beast::error_code ec) {
  if (budget_exhausted_) return Refuse(Refusal::kBusy, &*request_);
  if (ec == bhttp::error::body_limit) return Refuse(Refusal::kBodyTooLargeRead, &*request_);
  bool cut_short = ec == bhttp::error::end_of_stream || ec == bhttp::error::partial_message;
  if (ec && IsParseError(ec) && !cut_short && !deadline_passed_) return Refuse(Refusal::kMalformed, &*request_);
  if (ec) return OnReadFailed();
  Dispatch();
}

template <class Stream>
void Session<Stream>::Dispatch() {
  DisarmDeadline();
  partial_body_.reset();
  phase_ = Phase::kHandling;
  NoteHead(*request_);
  request_->body = std::move(parser_->get().body());
  give_up_ = std::make_shared<GiveUpSlot>();
  t_give_up_slot = give_up_.get();
  const bool needs_place = !context_.needs_place || context_.needs_place(*request_);
  t_give_up_slot = nullptr;
  task_ = context_.workers.Post(
      [self = this->shared_from_this(), request = std::move(*request_), reservation = std::move(reservation_),
       slot = give_up_]() mutable {
        t_give_up_slot = slot.get();
        Response response = RunHandler(self->context_.handler, request);
        t_give_up_slot = nullptr;
        // The body goes back to the budget before the answer is written.
        request = Request();
        reservation.reset();
        if (!WorkerPool::CompleteCurrentTask()) return;  // given up on: the session has answered already
        std::shared_ptr<AnswerReservation> held = self->HoldAnswer(response);
        net::post(self->stream_.get_executor(), [self, response = std::move(response), held]() mutable {
          self->OnHandled(std::move(response), std::move(held));
        });
      },
      needs_place);
  if (context_.options.handler_limit.count() > 0) ArmDeadline(Clock::now() + context_.options.handler_limit);
}

// The limit counts only the time the handler did not spend waiting on an outside service.
template <class Stream>
void Session<Stream>::OnHandlerDeadline() {
  const Clock::time_point now = Clock::now();
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(context_.options.handler_limit - task_->CountedTime(now));
  if (left.count() > 0) return ArmDeadline(now + (task_->WaitingOutside() ? std::max(left, kOutsideRecheck) : left));
  GiveUpOnStrand(GiveUpCause::kTimeLimit);
}

// The stuck worker cannot be relied on to answer: the session answers for it, and its result is dropped.
template <class Stream>
void Session<Stream>::GiveUpOnStrand(GiveUpCause cause) {
  if (phase_ != Phase::kHandling || !task_ || !context_.workers.Abandon(*task_)) return;
  GiveUpPlan plan;
  {
    std::lock_guard lock(give_up_->mutex);
    plan = give_up_->plan;
  }
  Response response = RenderRefusal(context_.render_refusal, Refusal::kUnfinished, nullptr);
  try {
    if (plan.answer) response = plan.answer(cause);
    if (plan.stop_work) plan.stop_work();
  } catch (...) {
    // The refusal's answer stands.
  }
  OnHandled(std::move(response), nullptr);
}

// An answer waits in memory until its client has taken it, however slowly the client reads: the answers waiting
// at once stay within their budget, and one that would pass it is refused instead.
template <class Stream>
std::shared_ptr<AnswerReservation> Session<Stream>::HoldAnswer(Response& response) {
  auto held = std::make_shared<AnswerReservation>(context_.admission);
  if (!held->Grow(response.body.size())) response = RenderRefusal(context_.render_refusal, Refusal::kBusy, nullptr);
  return held;
}

template <class Stream>
void Session<Stream>::OnHandled(Response response, std::shared_ptr<AnswerReservation> held) {
  task_.reset();
  give_up_.reset();
  answer_held_ = std::move(held);
  context_.admission.NoteHandled();
  ++requests_answered_;
  bool close =
      response.close || !keep_alive_ || stopping_ || requests_answered_ >= context_.options.keep_alive_max_requests;
  Write(std::move(response), close);
}

template <class Stream>
void Session<Stream>::Refuse(Refusal refusal, const Request* head) {
  if (head != nullptr) NoteHead(*head);
  Write(RenderRefusal(context_.render_refusal, refusal, head), true);
}

template <class Stream>
void Session<Stream>::Write(Response response, bool close) {
  phase_ = Phase::kWriting;
  partial_body_.reset();
  served_.status = response.status;
  if (served_.request_id.empty()) served_.request_id = RequestIdOf(nullptr);
  if (response.file.IsOpen() && !head_method_) return WriteFile(std::move(response), close);
  answer_ = {};
  FillHead(answer_, response, version_, context_.options.server_name, served_.request_id, close);
  answer_.content_length(response.file.IsOpen() ? response.file.Size() : response.body.size());
  if (!head_method_) answer_.body() = std::move(response.body);
  ArmDeadline(Clock::now() + context_.options.write_timeout);
  bhttp::async_write(stream_, answer_,
                     [self = this->shared_from_this(), close](beast::error_code ec, std::size_t bytes) {
                       self->OnWritten(ec, bytes, close);
                     });
}

// The file is read as the socket takes it; holding no bytes in memory, it is given the time its size needs at the
// least rate a body must arrive at.
template <class Stream>
void Session<Stream>::WriteFile(Response response, bool close) {
  const std::uint64_t size = response.file.Size();
  file_answer_.emplace();
  FillHead(*file_answer_, response, version_, context_.options.server_name, served_.request_id, close);
  beast::file file;
  file.native_handle(response.file.Release());
  beast::error_code ec;
  file_answer_->body().reset(std::move(file), ec);
  if (ec) {
    file_answer_.reset();
    return Write(PlainAnswer(500), true);
  }
  file_answer_->prepare_payload();
  ArmDeadline(Clock::now() + std::max<std::chrono::milliseconds>(context_.options.write_timeout, BodyDeadline(size)));
  bhttp::async_write(stream_, *file_answer_,
                     [self = this->shared_from_this(), close](beast::error_code ec, std::size_t bytes) {
                       self->OnWritten(ec, bytes, close);
                     });
}

template <class Stream>
void Session<Stream>::OnWritten(beast::error_code ec, std::size_t bytes, bool close) {
  ReportServed(bytes, !ec);
  ticket_.reset();
  answer_ = {};
  file_answer_.reset();
  answer_held_.reset();
  if (ec) return CloseOnStrand();
  if (close) return Linger();
  WaitForRequest();
}

template <class Stream>
void Session<Stream>::NoteHead(const Request& head) {
  served_.method = head.method;
  served_.path = head.path;
  const std::string* accept = head.headers.Find("Accept");
  served_.accept = accept ? std::optional<std::string>(*accept) : std::nullopt;
  served_.request_id = head.request_id;
}

// What the observer does is no concern of the connection: its failure is dropped.
template <class Stream>
void Session<Stream>::ReportServed(std::size_t bytes, bool completed) {
  if (!context_.on_served) return;
  served_.peer = peer_;
  served_.bytes_sent = bytes;
  served_.duration = Clock::now() - started_;
  served_.completed = completed;
  try {
    context_.on_served(served_);
  } catch (...) {
  }
}

// A stopping server closes right after its last answers instead of waiting on its clients.
template <class Stream>
void Session<Stream>::Linger() {
  if (stopping_) return CloseOnStrand();
  phase_ = Phase::kLingering;
  context_.sessions.StopCounting(this);
  buffer_.clear();
  ArmDeadline(Clock::now() + kLingerTime);
  if constexpr (kEncrypted<Stream>) {
    // TLS ends with its own close message both ways; what the client still sends is dropped by the stream.
    stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->CloseOnStrand(); });
  } else {
    beast::error_code ec;
    Socket().shutdown(tcp::socket::shutdown_send, ec);
    Discard();
  }
}

template <class Stream>
void Session<Stream>::Discard() {
  stream_.async_read_some(buffer_.prepare(kReadChunk),
                          [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                            if (ec) return self->CloseOnStrand();
                            self->Discard();
                          });
}

// A head or body cut short by its deadline is answered 408; any other failed read just ends the connection.
template <class Stream>
void Session<Stream>::OnReadFailed() {
  if (deadline_passed_ && (phase_ == Phase::kHead || phase_ == Phase::kBody)) {
    return Refuse(Refusal::kTimeout, request_ ? &*request_ : nullptr);
  }
  CloseOnStrand();
}

template <class Stream>
void Session<Stream>::StopOnStrand() {
  stopping_ = true;
  if (phase_ == Phase::kHandling || phase_ == Phase::kWriting) return;
  CloseOnStrand();
}

template <class Stream>
void Session<Stream>::CloseOnStrand() {
  phase_ = Phase::kClosed;
  DisarmDeadline();
  beast::error_code ec;
  Socket().shutdown(tcp::socket::shutdown_both, ec);
  Socket().close(ec);
}

template <class Stream>
void Session<Stream>::ArmDeadline(Clock::time_point at) {
  deadline_ = at;
  deadline_passed_ = false;
  timer_.expires_at(at);
  WaitForDeadline();
}

template <class Stream>
void Session<Stream>::WaitForDeadline() {
  timer_.async_wait([self = this->shared_from_this(), generation = ++deadline_generation_](beast::error_code ec) {
    if (!ec) self->OnDeadline(generation);
  });
}

template <class Stream>
void Session<Stream>::DisarmDeadline() {
  ++deadline_generation_;
  timer_.cancel();
}

// A request read past its deadline is cancelled, to be answered 408. A read can escape the cancel (one that had
// just completed when the deadline passed goes on reading): if the phase has not moved on after kCancelGrace, the
// connection closes. Outside reads, the connection simply closes.
template <class Stream>
void Session<Stream>::OnDeadline(std::uint64_t generation) {
  if (generation != deadline_generation_) return;
  if (phase_ == Phase::kHandling) return OnHandlerDeadline();
  bool reading = phase_ == Phase::kHead || phase_ == Phase::kBody;
  if (!reading || deadline_passed_) return CloseOnStrand();
  deadline_passed_ = true;
  beast::error_code ec;
  Socket().cancel(ec);
  timer_.expires_after(kCancelGrace);
  WaitForDeadline();
}

template <class Stream>
std::string_view Session<Stream>::Buffered() const {
  return {static_cast<const char*>(buffer_.data().data()), buffer_.size()};
}

template class Session<PlainStream>;
template class Session<TlsStream>;

}  // namespace varnek::http::detail

namespace varnek::http {

void PlanGiveUp(GiveUpPlan plan) {
  detail::GiveUpSlot* slot = detail::t_give_up_slot;
  if (slot == nullptr) return;
  std::lock_guard lock(slot->mutex);
  slot->plan = std::move(plan);
}

}  // namespace varnek::http
