#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http/file_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "host/http/Server.h"
#include "host/http/detail/Admission.h"

namespace varnek::http::detail {

// A connection as the server stops it, whatever its stream. Each may be called from any thread.
class Connection {
 public:
  virtual ~Connection() = default;
  // Idle and reading connections close at once; the others after their answer.
  virtual void Stop() = 0;
  // A handler still running is given up on and answered for (the Stop() grace is over).
  virtual void GiveUp() = 0;
  virtual void Close() = 0;
};

// The open connections of one server, so that it can cap them and stop them.
class SessionRegistry {
 public:
  // The number of connections that count against the cap, this one included, or 0 when the server is stopping (the
  // session is then not kept).
  std::size_t Add(const std::shared_ptr<Connection>& session);
  // The session only drains what its client still sends before closing: it no longer counts against the cap.
  void StopCounting(const Connection* session);
  void Remove(const Connection* session);
  // Idle and reading sessions close at once; the others after their answer.
  void StopAll();
  // Sessions whose handler still runs answer for it (the Stop() grace is over).
  void GiveUpAll();
  void CloseAll();
  // True when every session has ended within `timeout`.
  bool WaitUntilEmpty(std::chrono::milliseconds timeout);
  std::size_t Count();

 private:
  struct Entry {
    std::weak_ptr<Connection> session;
    bool counted = true;
  };

  template <class Action>
  void ForEach(Action action);

  std::mutex mutex_;
  std::condition_variable emptied_;
  bool stopping_ = false;
  std::size_t counted_ = 0;
  std::unordered_map<const Connection*, Entry> sessions_;
};

// What every session of one server shares; it outlives them all.
struct ServerContext {
  const ServerOptions& options;
  const Handler& handler;
  const RefusalRenderer& render_refusal;
  const PlaceRule& needs_place;
  WorkerPool& workers;
  Admission& admission;
  SessionRegistry& sessions;
  const ServedObserver& on_served;
};

// What a handler planned for being given up on; shared with its worker.
struct GiveUpSlot;

using PlainStream = boost::asio::ip::tcp::socket;
using TlsStream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

// One connection over a plain or a TLS stream: (after the TLS handshake) reads requests one at a time (a pipelined
// one waits in the buffer, so answers keep their order), hands each to the worker pool, writes its answer, and keeps
// every phase within its deadline.
template <class Stream>
class Session : public Connection, public std::enable_shared_from_this<Session<Stream>> {
 public:
  // The stream is built from `stream_arguments` (a socket, and for TLS the context).
  template <class... StreamArguments>
  explicit Session(ServerContext& context, StreamArguments&&... stream_arguments);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // `over_capacity`: the connection is one too many and is answered kBusy at once.
  void Start(bool over_capacity);
  void Stop() override;
  void GiveUp() override;
  void Close() override;

 private:
  enum class Phase { kIdle, kHead, kBody, kHandling, kWriting, kLingering, kClosed };
  using Clock = std::chrono::steady_clock;

  // The client's address and the socket's options, once the stream is built.
  void TakeSocket();
  template <class Function>
  void RunOnStrand(Function function);

  std::chrono::milliseconds BodyDeadline(std::uint64_t bytes) const;
  void OnOpened(boost::beast::error_code ec, bool over_capacity);
  void WaitForRequest();
  void ReadHead();
  void OnHeadBytes(boost::beast::error_code ec, std::size_t bytes);
  void OnHeadComplete(std::string_view head);
  bool ParseHead(std::string_view head);
  void AdmitRequest();
  void SendContinueIfAsked();
  void ReadBody();
  bool ReserveChunk(std::uint64_t size);
  void OnBody(boost::beast::error_code ec);
  void Dispatch();
  void OnHandlerDeadline();
  void GiveUpOnStrand(GiveUpCause cause);
  std::shared_ptr<AnswerReservation> HoldAnswer(Response& response);
  void OnHandled(Response response, std::shared_ptr<AnswerReservation> held);
  void Refuse(Refusal refusal, const Request* head);
  void Write(Response response, bool close);
  void WriteFile(Response response, bool close);
  void OnWritten(boost::beast::error_code ec, std::size_t bytes, bool close);
  void NoteHead(const Request& head);
  void ReportServed(std::size_t bytes, bool completed);
  void Linger();
  void Discard();
  void OnReadFailed();
  void StopOnStrand();
  void CloseOnStrand();

  void ArmDeadline(Clock::time_point at);
  void WaitForDeadline();
  void DisarmDeadline();
  void OnDeadline(std::uint64_t generation);

  std::string_view Buffered() const;
  boost::asio::ip::tcp::socket& Socket() { return boost::beast::get_lowest_layer(stream_); }

  Stream stream_;
  boost::asio::steady_timer timer_;
  ServerContext& context_;
  std::string peer_;
  boost::beast::flat_buffer buffer_;
  std::size_t head_searched_ = 0;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  // The parser keeps a reference to it.
  std::function<void(std::uint64_t, boost::beast::string_view, boost::beast::error_code&)> on_chunk_header_;
  std::optional<Request> request_;
  std::optional<RequestTicket> ticket_;
  std::shared_ptr<BodyReservation> reservation_;
  std::optional<PartialBodyTicket> partial_body_;
  std::shared_ptr<PoolTask> task_;
  std::shared_ptr<GiveUpSlot> give_up_;
  bool budget_exhausted_ = false;
  unsigned version_ = 11;
  bool keep_alive_ = false;
  bool head_method_ = false;
  std::size_t requests_answered_ = 0;
  boost::beast::http::response<boost::beast::http::string_body> answer_;
  std::optional<boost::beast::http::response<boost::beast::http::file_body>> file_answer_;
  std::shared_ptr<AnswerReservation> answer_held_;
  // The request being answered, as the observer is told of it.
  Served served_;
  Clock::time_point started_ = Clock::now();
  Phase phase_ = Phase::kIdle;
  bool stopping_ = false;
  Clock::time_point deadline_;  // of the phase under way
  std::uint64_t deadline_generation_ = 0;
  bool deadline_passed_ = false;
};

template <class Stream>
template <class... StreamArguments>
Session<Stream>::Session(ServerContext& context, StreamArguments&&... stream_arguments)
    : stream_(std::forward<StreamArguments>(stream_arguments)...), timer_(stream_.get_executor()), context_(context) {
  TakeSocket();
}

extern template class Session<PlainStream>;
extern template class Session<TlsStream>;

}  // namespace varnek::http::detail
