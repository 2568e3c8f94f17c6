/*
 * Sends one HTTP/1.1 request per call over a connection of its own. Send parses the URL, builds an
 * Exchange with a private io_context, registers it for CancelAll, takes an outside wait from the
 * worker pool when there is one, and runs the context on the calling thread until an answer is
 * read, a step fails, a cancel stops it or the deadline passes. The outcome of each call is
 * tallied per service under a separate lock.
 */
#include "host/http/Client.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "host/http/WorkerPool.h"
#include "host/http/detail/Text.h"

namespace varnek::http {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using boost::asio::ip::tcp;
using boost::system::error_code;

namespace {

// The parser errors past a 16 MiB body or a 64 KiB head, which Read reports as kBadAnswer.
constexpr std::uint64_t kMaxAnswerBytes = 16 * 1024 * 1024;
constexpr std::uint32_t kMaxAnswerHeadBytes = 64 * 1024;
constexpr std::string_view kScheme = "http://";

std::string ToString(beast::string_view text) { return std::string(text.data(), text.size()); }

struct Url {
  std::string text;
  std::string host;
  unsigned short port = 80;
  std::string target;
};

[[noreturn]] void ThrowBadUrl(const std::string& url, const std::string& why) {
  throw ClientError(ClientError::Kind::kBadUrl,
                    "unsupported URL \"" + url + "\": " + why + " (only http://host[:port]/path?query is accepted)");
}

unsigned short ParsePort(const std::string& url, std::string_view digits) {
  // Only up to five plain digits reach stoul, so it cannot throw or overflow; anything else
  // becomes 0 and is refused. "8080" gives 8080, while "", "0" and "70000" throw kBadUrl.
  unsigned long port = detail::IsPlainDigits(digits) && digits.size() <= 5 ? std::stoul(std::string(digits)) : 0;
  if (port == 0 || port > 65535) ThrowBadUrl(url, "bad port");
  return static_cast<unsigned short>(port);
}

Url ParseUrl(const std::string& url) {
  if (url.size() < kScheme.size() || !detail::EqualsIgnoringCase(url.substr(0, kScheme.size()), kScheme)) {
    ThrowBadUrl(url, "not an http URL");
  }
  if (detail::OneLine(url) != url || url.find(' ') != std::string::npos) ThrowBadUrl(url, "spaces or controls");
  std::string_view rest = std::string_view(url).substr(kScheme.size());
  std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, authority_end);
  std::string target(rest.substr(authority_end, rest.find('#') - authority_end));
  if (target.empty() || target[0] != '/') target.insert(0, "/");
  Url parsed{url, std::string(authority), 80, target};
  if (authority.find('@') != std::string_view::npos) ThrowBadUrl(url, "user information");
  // The last colon splits off the port; without one it stays 80.
  if (std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    parsed.host = std::string(authority.substr(0, colon));
    parsed.port = ParsePort(url, authority.substr(colon + 1));
  }
  if (parsed.host.empty()) ThrowBadUrl(url, "no host");
  return parsed;
}

// One request on a connection of its own, driven by an io_context run on the calling thread.
class Exchange {
 public:
  // The limits are set before any read; for HEAD the parser skips the body, since such an answer
  // may announce a length it never sends.
  Exchange(const ClientRequest& request, Url url)
      : url_(std::move(url)), timeout_(request.timeout), resolver_(io_), socket_(io_) {
    BuildRequest(request);
    parser_.header_limit(kMaxAnswerHeadBytes);
    parser_.body_limit(kMaxAnswerBytes);
    parser_.skip(request_.method() == bhttp::verb::head);
  }

  // From any thread: the exchange ends at once and Run() throws, naming `why` when it is not empty.
  void Cancel(std::string why) {
    // Posting keeps the flags on the thread inside Run, so they need no lock; a cancel posted
    // before Run takes effect as run_for starts.
    net::post(io_, [this, why = std::move(why)] {
      cancelled_ = true;
      cancel_reason_ = why.empty() ? "" : ": " + why;
      io_.stop();
    });
  }

  // One deadline covers every step. The outcome is then checked in order: a complete answer, a
  // recorded failure, a cancel, else a timeout named by the step it stood at, such as
  // kConnectTimedOut with "(connecting)".
  ClientResponse Run() {
    Resolve();
    io_.run_for(timeout_);
    if (finished_) return Answer();
    if (!failure_.empty()) throw ClientError(failure_kind_, failure_);
    if (cancelled_)
      throw ClientError(ClientError::Kind::kCancelled, "request to " + url_.text + " cancelled" + cancel_reason_);
    throw ClientError(timeout_kind_, "no answer from " + url_.text + " within " + std::to_string(timeout_.count()) +
                                         " ms (" + step_ + ")");
  }

 private:
  void BuildRequest(const ClientRequest& request) {
    request_.version(11);
    request_.method_string(request.method);
    request_.target(url_.target);
    request_.set(bhttp::field::host, url_.port == 80 ? url_.host : url_.host + ":" + std::to_string(url_.port));
    for (const Field& field : request.headers) {
      // Names that are not tokens are dropped. set replaces a same-named field, so a caller's Host
      // overrides the one above, while the Connection set below always wins.
      if (detail::IsToken(field.name)) request_.set(field.name, detail::OneLine(field.value));
    }
    request_.set(bhttp::field::connection, "close");
    request_.body() = request.body;
    request_.prepare_payload();
  }

  void Resolve() {
    error_code not_an_address;
    // A literal IP address skips resolution.
    net::ip::address ip = net::ip::make_address(url_.host, not_an_address);
    if (!not_an_address) return Connect({tcp::endpoint(ip, url_.port)});
    step_ = "resolving " + url_.host;
    // timeout_kind_ changes at each step, so a passed deadline names the step it passed in.
    timeout_kind_ = ClientError::Kind::kNotResolved;
    resolver_.async_resolve(
        url_.host, std::to_string(url_.port),
        [this](error_code ec, const tcp::resolver::results_type& results) { OnResolved(ec, results); });
  }

  void OnResolved(error_code ec, const tcp::resolver::results_type& results) {
    if (ec) return Fail(ClientError::Kind::kNotResolved, "cannot resolve host \"" + url_.host + "\": " + ec.message());
    Connect({results.begin(), results.end()});
  }

  void Connect(const std::vector<tcp::endpoint>& endpoints) {
    step_ = "connecting";
    timeout_kind_ = ClientError::Kind::kConnectTimedOut;
    net::async_connect(socket_, endpoints, [this](error_code ec, const tcp::endpoint&) {
      if (ec)
        return Fail(ClientError::Kind::kNotConnected,
                    "cannot connect to " + url_.host + ":" + std::to_string(url_.port) + ": " + ec.message());
      Write();
    });
  }

  void Write() {
    step_ = "sending the request";
    timeout_kind_ = ClientError::Kind::kNoAnswer;
    bhttp::async_write(socket_, request_, [this](error_code ec, std::size_t) {
      if (ec) return Fail(ClientError::Kind::kNotSent, "cannot send the request to " + url_.text + ": " + ec.message());
      Read();
    });
  }

  void Read() {
    step_ = "waiting for the answer";
    bhttp::async_read(socket_, buffer_, parser_, [this](error_code ec, std::size_t) {
      if (ec) return Fail(ClientError::Kind::kBadAnswer, ReadFailure(ec));
      finished_ = true;
    });
  }

  std::string ReadFailure(const error_code& ec) const {
    // Either parser limit is worded as an answer too large.
    if (ec == bhttp::error::body_limit || ec == bhttp::error::header_limit) {
      return "the answer from " + url_.text + " is larger than " + std::to_string(kMaxAnswerBytes) + " bytes";
    }
    if (ec == bhttp::error::end_of_stream || ec == bhttp::error::partial_message || ec == net::error::eof ||
        ec == net::error::connection_reset) {
      return "the connection to " + url_.text + " closed before a complete answer";
    }
    // Any other error of Beast's HTTP category means the bytes did not parse as an answer.
    if (ec.category() == bhttp::make_error_code(bhttp::error::bad_chunk).category()) {
      return "malformed answer from " + url_.text + ": " + ec.message();
    }
    return "cannot read the answer from " + url_.text + ": " + ec.message();
  }

  // Stopping io_ makes run_for return at once, and Run then finds failure_ set.
  void Fail(ClientError::Kind kind, std::string message) {
    failure_kind_ = kind;
    failure_ = std::move(message);
    io_.stop();
  }

  ClientResponse Answer() {
    // Runs only after finished_, moving the parsed message out of the parser.
    bhttp::response<bhttp::string_body> message = parser_.release();
    ClientResponse response;
    response.status = static_cast<int>(message.result_int());
    response.reason = ToString(message.reason());
    for (const auto& field : message) response.headers.Add(ToString(field.name_string()), ToString(field.value()));
    response.body = std::move(message.body());
    return response;
  }

  // In this order the resolver and socket, which use io_, are destroyed before it.
  const Url url_;
  const std::chrono::milliseconds timeout_;
  net::io_context io_{1};
  tcp::resolver resolver_;
  tcp::socket socket_;
  bhttp::request<bhttp::string_body> request_;
  bhttp::response_parser<bhttp::string_body> parser_;
  beast::flat_buffer buffer_;
  std::string step_;
  std::string failure_;
  ClientError::Kind failure_kind_ = ClientError::Kind::kBadAnswer;
  ClientError::Kind timeout_kind_ = ClientError::Kind::kNoAnswer;
  bool cancelled_ = false;
  std::string cancel_reason_;
  bool finished_ = false;
};

}  // namespace

class Client::Impl {
 public:
  explicit Impl(WorkerPool* workers) : workers_(workers) {}

  // A 2xx counts as succeeded, any other status as refused, and any ClientError, a bad URL
  // included, as failed before being rethrown.
  ClientResponse Send(const ClientRequest& request) {
    try {
      ClientResponse response = Exchanged(request);
      Note(request.service,
           response.status >= 200 && response.status <= 299 ? &ServiceCalls::succeeded : &ServiceCalls::refused);
      return response;
    } catch (const ClientError&) {
      Note(request.service, &ServiceCalls::failed);
      throw;
    }
  }

  // Cancels under the lock, so that no exchange ends (and goes away) while it is being cancelled.
  void CancelAll() {
    std::lock_guard lock(mutex_);
    for (Exchange* exchange : pending_) exchange->Cancel("");
  }

  std::vector<ServiceCalls> Calls() const {
    std::lock_guard lock(calls_mutex_);
    std::vector<ServiceCalls> calls;
    for (const auto& [service, tally] : calls_) calls.push_back(tally);
    return calls;
  }

 private:
  // Locals are destroyed in reverse, the outside wait first and the exchange last, so the exchange
  // outlives the wait whose cancel callback refers to it and its CancelAll registration. Without a
  // pool the calling thread simply blocks in Run.
  ClientResponse Exchanged(const ClientRequest& request) {
    Exchange exchange(request, ParseUrl(request.url));
    Pending pending(*this, exchange);
    std::optional<OutsideWait> wait;
    if (workers_ != nullptr) {
      try {
        wait.emplace(*workers_, [&exchange] { exchange.Cancel("the server is stopping"); });
      } catch (const OutsideWaitError& error) {
        // A refused outside wait becomes kTooManyWaits, before anything is sent.
        throw ClientError(ClientError::Kind::kTooManyWaits, "request to " + request.url + " not sent: " + error.what());
      }
    }
    return exchange.Run();
  }

  // outcome points at one of the three counters. An empty service counts as "other"; a success
  // stamps last_success, a refusal or failure last_failure. A 404 from "print" raises print's
  // refused and sets its last_failure.
  void Note(const std::string& service, std::uint64_t ServiceCalls::*outcome) {
    const std::string name = service.empty() ? "other" : service;
    std::lock_guard lock(calls_mutex_);
    ServiceCalls& tally = calls_[name];
    tally.service = name;
    ++(tally.*outcome);
    (outcome == &ServiceCalls::succeeded ? tally.last_success : tally.last_failure) = std::chrono::system_clock::now();
  }

  // Registers an exchange for CancelAll while alive.
  class Pending {
   public:
    // Taking mutex_ here and in the destructor keeps pending_ consistent with CancelAll, which
    // holds it while cancelling.
    Pending(Impl& client, Exchange& exchange) : client_(client), exchange_(exchange) {
      std::lock_guard lock(client_.mutex_);
      client_.pending_.insert(&exchange_);
    }
    ~Pending() {
      std::lock_guard lock(client_.mutex_);
      client_.pending_.erase(&exchange_);
    }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;

   private:
    Impl& client_;
    Exchange& exchange_;
  };

  WorkerPool* const workers_;
  std::mutex mutex_;
  std::set<Exchange*> pending_;
  // Tallies have their own lock, so counting never waits on CancelAll.
  mutable std::mutex calls_mutex_;
  std::map<std::string, ServiceCalls> calls_;
};

Client::Client() : impl_(std::make_unique<Impl>(nullptr)) {}

Client::Client(WorkerPool& workers) : impl_(std::make_unique<Impl>(&workers)) {}

Client::~Client() = default;

ClientResponse Client::Send(const ClientRequest& request) { return impl_->Send(request); }

void Client::CancelAll() { impl_->CancelAll(); }

std::vector<ServiceCalls> Client::Calls() const { return impl_->Calls(); }

}  // namespace varnek::http
