/*
 * Runs an HTTP or HTTPS server. Bind opens listening sockets on strands of their own, Start begins
 * accepting on the listeners already bound and starts the I/O threads, and each accepted socket
 * becomes a plain or TLS Session registered with the session registry, sharing one ServerContext
 * of handler, worker pool and admission budgets. Failed accepts are retried after a pause. Stop
 * shuts down in stages: listeners close, outside waits are cancelled, sessions are asked to stop
 * and then forced, workers stop, and the I/O threads are joined last.
 */
#include "host/http/Server.h"

#include <openssl/crypto.h>

#include <list>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "host/http/detail/Admission.h"
#include "host/http/detail/Session.h"

namespace varnek::http {

namespace net = boost::asio;
using boost::asio::ip::tcp;
using boost::system::error_code;

namespace {

// An accept that fails (say, out of file descriptors) is tried again after a pause rather than in a busy loop.
constexpr std::chrono::milliseconds kAcceptRetryPause{50};
// After the grace of Stop(), how long the sessions closed by force get to end.
constexpr std::chrono::milliseconds kClosingTime{1000};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The server's side of TLS from the certificate and key files, or nothing when neither is given. TLS 1.2 is the
// oldest version spoken.
std::optional<net::ssl::context> TlsContextOf(const ServerOptions& options) {
  const std::string& certificate = options.tls_certificate_file;
  const std::string& key = options.tls_key_file;
  // Neither file means plain HTTP; exactly one, or a file that fails to load, throws TlsError.
  if (certificate.empty() && key.empty()) return std::nullopt;
  if (certificate.empty() || key.empty()) throw TlsError("TLS needs both a certificate file and a key file");
  net::ssl::context context(net::ssl::context::tls_server);
  context.set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                      net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 | net::ssl::context::no_tlsv1_1 |
                      net::ssl::context::single_dh_use);
  error_code ec;
  context.use_certificate_chain_file(certificate, ec);
  if (ec) throw TlsError("cannot load the TLS certificate " + Quoted(certificate) + ": " + ec.message());
  context.use_private_key_file(key, net::ssl::context::pem, ec);
  if (ec) throw TlsError("cannot load the TLS key " + Quoted(key) + ": " + ec.message());
  return context;
}

}  // namespace

std::string TlsLibraryVersion() { return OpenSSL_version(OPENSSL_VERSION); }

// The closing 400 covers a value outside the enumeration.
int StatusOf(Refusal refusal) {
  switch (refusal) {
    case Refusal::kMalformed:
      return 400;
    case Refusal::kHeaderTooLarge:
      return 431;
    case Refusal::kUrlTooLong:
      return 414;
    case Refusal::kBodyTooLargeDeclared:
    case Refusal::kBodyTooLargeRead:
      return 413;
    case Refusal::kUnsupportedEncoding:
      return 415;
    case Refusal::kBusy:
    case Refusal::kUnfinished:
      return 503;
    case Refusal::kTimeout:
      return 408;
  }
  return 400;
}

class Server::Impl {
 public:
  // Members initialise in declaration order, so context_ takes references to options, callbacks,
  // admission, sessions and workers already built; a TlsError from tls_ ends construction.
  Impl(ServerOptions options, Handler handler, RefusalRenderer render_refusal, PlaceRule needs_place,
       ServedObserver on_served)
      : options_(std::move(options)),
        handler_(std::move(handler)),
        render_refusal_(std::move(render_refusal)),
        needs_place_(std::move(needs_place)),
        on_served_(std::move(on_served)),
        admission_(options_.initial_in_progress_limit, options_.in_progress_limit, options_.body_budget,
                   options_.answer_budget, options_.partial_body_share_percent),
        workers_(options_.workers, options_.max_outside_waits, options_.run_places),
        context_{options_, handler_, render_refusal_, needs_place_, workers_, admission_, sessions_, on_served_},
        tls_(TlsContextOf(options_)) {}

  // A failed listener is removed again. port_ keeps the first bound port; port 0 lets the system
  // choose and the chosen port is returned.
  int Bind(const std::string& address, int port) {
    Listener& listener = listeners_.emplace_back(net::make_strand(io_));
    try {
      int bound = Listen(listener.acceptor, address, port);
      if (port_ == 0) port_ = bound;
      return bound;
    } catch (const SocketError&) {
      listeners_.pop_back();
      throw;
    }
  }

  void Start() {
    work_.emplace(io_.get_executor());
    for (Listener& listener : listeners_) Accept(listener);
    // At least one I/O thread runs even when io_threads is zero or negative.
    for (int i = 0; i < std::max(1, options_.io_threads); ++i) io_threads_.emplace_back([this] { io_.run(); });
  }

  void Stop() {
    // Later calls, the destructor's included, return here.
    if (stopped_) return;
    stopped_ = true;
    for (Listener& listener : listeners_) {
      // Closing is posted to each acceptor's strand, so it never runs alongside an accept handler
      // there.
      net::post(listener.acceptor.get_executor(), [&listener] { listener.Close(); });
    }
    workers_.CancelOutsideWaits();
    sessions_.StopAll();
    // Sessions get stop_grace; those left are given up, and any still open after kClosingTime more
    // are closed.
    if (!sessions_.WaitUntilEmpty(options_.stop_grace)) {
      sessions_.GiveUpAll();
      if (!sessions_.WaitUntilEmpty(kClosingTime)) sessions_.CloseAll();
    }
    // Workers stop only once sessions are done or closed; the rest then get one more kClosingTime.
    workers_.Stop();
    sessions_.WaitUntilEmpty(kClosingTime);
    // Dropping the guard and stopping io_ lets every run() return for the join; no thread runs the
    // strands afterwards, so listeners are closed directly.
    work_.reset();
    io_.stop();
    for (std::thread& thread : io_threads_) thread.join();
    for (Listener& listener : listeners_) listener.Close();
  }

  int Port() const { return port_; }
  std::size_t InProgress() const { return admission_.InProgress(); }
  WorkerPool& Workers() { return workers_; }

  ServerFigures Figures() {
    const WorkerPool::Load load = workers_.CurrentLoad();
    return {sessions_.Count(),      admission_.InProgress(), load.running, load.waiting_for_place, load.outside_waits,
            admission_.BodyBytes(), admission_.AnswerBytes()};
  }

 private:
  struct Listener {
    // Acceptor and retry timer share one strand, so accept completions, retries and Close never
    // overlap.
    explicit Listener(const net::strand<net::io_context::executor_type>& strand) : acceptor(strand), retry(strand) {}

    void Close() {
      error_code ec;
      acceptor.close(ec);
      retry.cancel();
    }

    tcp::acceptor acceptor;
    net::steady_timer retry;
  };

  int Listen(tcp::acceptor& acceptor, const std::string& address, int port) {
    std::string where = address + ":" + std::to_string(port);
    error_code ec;
    net::ip::address ip = net::ip::make_address(address, ec);
    if (ec) throw SocketError("cannot listen on " + where + ": not an IP address");
    if (port < 0 || port > 65535) throw SocketError("cannot listen on " + where + ": not a port number");
    tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(options_.backlog, ec);
    if (ec) throw SocketError("cannot listen on " + where + ": " + ec.message());
    return acceptor.local_endpoint().port();
  }

  void Accept(Listener& listener) {
    // Each accepted socket gets its own strand, keeping a session's handlers from running
    // concurrently.
    listener.acceptor.async_accept(net::make_strand(io_), [this, &listener](error_code ec, tcp::socket socket) {
      OnAccepted(listener, ec, std::move(socket));
    });
  }

  void OnAccepted(Listener& listener, error_code ec, tcp::socket socket) {
    // After Close the pending accept completes with an error; a closed acceptor ends the loop
    // instead of retrying.
    if (!listener.acceptor.is_open()) return;
    if (ec) {
      // A timer cancelled by Close completes with an error and does not accept again.
      listener.retry.expires_after(kAcceptRetryPause);
      listener.retry.async_wait([this, &listener](error_code wait_ec) {
        if (!wait_ec) Accept(listener);
      });
      return;
    }
    if (tls_) {
      Open(std::make_shared<detail::Session<detail::TlsStream>>(context_, std::move(socket), *tls_));
    } else {
      Open(std::make_shared<detail::Session<detail::PlainStream>>(context_, std::move(socket)));
    }
    Accept(listener);
  }

  template <class Session>
  void Open(const std::shared_ptr<Session>& session) {
    std::size_t open = sessions_.Add(session);
    // When Add returns 0 the session is not started. With max_connections 100, the 101st open
    // session starts with true.
    if (open != 0) session->Start(open > options_.max_connections);
  }

  // Sessions refer to everything declared before io_: it must go first, taking the sessions it still holds.
  const ServerOptions options_;
  const Handler handler_;
  const RefusalRenderer render_refusal_;
  const PlaceRule needs_place_;
  const ServedObserver on_served_;
  detail::Admission admission_;
  detail::SessionRegistry sessions_;
  WorkerPool workers_;
  detail::ServerContext context_;
  std::optional<net::ssl::context> tls_;
  net::io_context io_;
  // Keeps the I/O threads running while a handler works and nothing waits on a socket.
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work_;
  // A list keeps each Listener at a fixed address, which posted closes and accept handlers capture
  // by reference.
  std::list<Listener> listeners_;
  std::vector<std::thread> io_threads_;
  int port_ = 0;
  bool stopped_ = false;
};

Server::Server(ServerOptions options, Handler handler, RefusalRenderer render_refusal, PlaceRule needs_place,
               ServedObserver on_served)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handler), std::move(render_refusal),
                                   std::move(needs_place), std::move(on_served))) {}

// The server stops before impl_ is destroyed, so threads and sessions end first.
Server::~Server() { Stop(); }

int Server::Bind(const std::string& address, int port) { return impl_->Bind(address, port); }

void Server::Start() { impl_->Start(); }

void Server::Stop() { impl_->Stop(); }

int Server::Port() const { return impl_->Port(); }

std::size_t Server::InProgress() const { return impl_->InProgress(); }

ServerFigures Server::Figures() const { return impl_->Figures(); }

WorkerPool& Server::Workers() { return impl_->Workers(); }

}  // namespace varnek::http
