#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/http/BodyFile.h"
#include "host/http/Fields.h"
#include "host/http/WorkerPool.h"

namespace varnek::http {

struct Request {
  std::string method;
  std::string target;
  std::string path;  // the target without its query
  Fields headers;
  std::string body;
  std::string peer;  // the client's address
  // The client's X-Request-Id when it is short and plain, else one made here: it goes back with the answer and into
  // the access log, so that what a client reports and what the server logged can be matched.
  std::string request_id;
};

struct Response {
  int status = 200;
  std::string reason;  // empty: the standard phrase
  Fields headers;
  std::string body;
  // When open, the body instead of `body`: sent from disk as the client reads.
  BodyFile file;
  bool close = false;
};

// One answer as it went out, for the access log and the request figures.
struct Served {
  std::string peer;
  std::string method;  // empty when the request's head could not be read
  std::string path;
  std::optional<std::string> accept;
  std::string request_id;
  int status = 0;
  std::uint64_t bytes_sent = 0;  // status line, fields and body
  // From the request's first byte until its answer was written.
  std::chrono::steady_clock::duration duration{};
  bool completed = false;  // false: the connection failed before the whole answer went out
};

// Called on an I/O thread once an answer has been written (or its writing failed): it must be quick.
using ServedObserver = std::function<void(const Served&)>;

// What the server holds right now.
struct ServerFigures {
  std::size_t open_connections = 0;
  std::size_t in_progress = 0;  // requests read, queued or running
  std::size_t running = 0;      // handlers running on a worker, those waiting on an outside service left out
  std::size_t waiting_for_place = 0;
  std::size_t outside_waits = 0;
  std::size_t body_bytes = 0;    // request bodies held in memory
  std::size_t answer_bytes = 0;  // answers held in memory until their clients take them
};

// Why the server answered a request itself instead of handing it to the handler. Every refusal closes the
// connection after its answer.
enum class Refusal {
  kMalformed,
  kHeaderTooLarge,
  kUrlTooLong,
  kBodyTooLargeDeclared,
  kBodyTooLargeRead,
  kUnsupportedEncoding,
  kBusy,
  kTimeout,
  // The handler was given up on (see GiveUpPlan) before it said how to answer.
  kUnfinished,
};

// The status the server answers for a refusal, whatever its renderer says.
int StatusOf(Refusal refusal);

// Runs on a worker thread and may block (database calls). An exception it lets out is answered 500.
using Handler = std::function<Response(Request&)>;
// Tells, on an I/O thread (so quickly), whether a request's handler needs a run place (see ServerOptions::run_places).
// It may already plan how the handler is given up on (PlanGiveUp), for a request given up on before it ran.
using PlaceRule = std::function<bool(const Request&)>;

// Why the server gave up on a handler that had not answered.
enum class GiveUpCause {
  kTimeLimit,  // it ran past ServerOptions::handler_limit
  kStopping,   // it was still running when Stop()'s grace ended
};

// What the server does when it gives up on the running handler: `answer` renders the client's answer (on an I/O
// thread: it must be quick), and `stop_work` asks the handler's work to end (it must only ask, without blocking). The
// handler's own result is then dropped.
struct GiveUpPlan {
  std::function<Response(GiveUpCause)> answer;
  std::function<void()> stop_work;
};

// Called from a handler, on its worker, or from the place rule: how the server gives up on the request's handler.
// Until then, a handler given up on is answered with the refusal kUnfinished.
void PlanGiveUp(GiveUpPlan plan);
// Supplies the body, content type and reason of a refusal; runs on an I/O thread, so it must be quick. `head` holds
// the request's header when it was read, or is null.
using RefusalRenderer = std::function<Response(Refusal, const Request* head)>;

struct ServerOptions {
  int io_threads = 2;
  int workers = 64;
  std::size_t max_connections = 10000;
  // Requests in progress (read, queued or running) at once: the first limit holds until a handler has answered once.
  std::size_t initial_in_progress_limit = 1024;
  std::size_t in_progress_limit = 4096;
  std::size_t max_header_bytes = 64 * 1024;
  std::size_t max_header_count = 100;
  std::size_t max_target_length = 8 * 1024;
  std::size_t max_body = 104857600;
  // Body bytes held in memory at once across all connections.
  std::size_t body_budget = std::size_t{1} << 30;
  // Answer bytes held in memory at once, from the handler's return until the client has taken them; an answer
  // beyond it is replaced by kBusy. Answers sent from a file do not count.
  std::size_t answer_budget = std::size_t{1} << 30;
  std::chrono::milliseconds header_deadline{10000};
  // The body must arrive within its declared size at this rate, and never less than body_min_deadline.
  std::size_t body_min_bytes_per_second = 10240;
  std::chrono::milliseconds body_min_deadline{10000};
  std::chrono::milliseconds idle_timeout{5000};
  std::size_t keep_alive_max_requests = 1000;
  std::chrono::milliseconds write_timeout{60000};
  // How long Stop() lets running handlers finish and their answers go out.
  std::chrono::milliseconds stop_grace{10000};
  int backlog = 200;
  std::size_t max_outside_waits = 256;
  // Handlers that need a run place (see PlaceRule) running at once; 0: as many as there are workers. A handler waiting
  // on an outside service gives its place back meanwhile.
  int run_places = 0;
  // How long a handler may take (from the end of its request, its waits on outside services left out) before the
  // server gives up on it: its client gets the GiveUpPlan's answer, its place and worker turn are given back; 0: no
  // limit.
  std::chrono::milliseconds handler_limit{0};
  // The share (percent) of the in-progress limit that requests from one client address whose bodies are still
  // arriving may hold, so that one client's slow bodies cannot starve the others.
  int partial_body_share_percent = 25;
  std::string server_name = "VarnekSrv";
  // PEM files of the certificate (chain) and its private key: when given, the server speaks only HTTPS.
  std::string tls_certificate_file;
  std::string tls_key_file;
};

class SocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The TLS certificate or key could not be loaded.
class TlsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The name and version of the TLS library the server is built with.
std::string TlsLibraryVersion();

// HTTP/1.1 server: connections are served asynchronously on a few I/O threads (an open connection, idle or slow,
// holds no thread) and requests are handed to a bounded worker pool. A server runs once: Bind, Start, Stop.
class Server {
 public:
  // Without a place rule, every handler needs a run place. Throws TlsError.
  Server(ServerOptions options, Handler handler, RefusalRenderer render_refusal, PlaceRule needs_place = {},
         ServedObserver on_served = {});
  // Calls Stop().
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens on address:port (port 0: any free port) and returns the port; throws SocketError.
  int Bind(const std::string& address, int port);
  void Start();
  // Stops accepting, closes idle connections, cancels outside waits, lets running handlers finish and their answers
  // go out (within stop_grace), gives up on the handlers still running (their clients get the GiveUpPlan's answer
  // and their work is asked to end), then closes everything and joins every thread. Never call it from a handler.
  void Stop();

  // The port of the first Bind.
  int Port() const;
  std::size_t InProgress() const;
  ServerFigures Figures() const;
  // The pool the handlers run on: a Client built on it lends the waiting worker's place to a substitute.
  WorkerPool& Workers();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace varnek::http
