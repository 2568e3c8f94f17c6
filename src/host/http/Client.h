#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/http/Fields.h"

namespace varnek::http {

class WorkerPool;

struct ClientRequest {
  std::string method = "GET";
  std::string url;  // http://host[:port]/path?query
  Fields headers;
  std::string body;
  // For the whole exchange: name resolution, connection, request and answer.
  std::chrono::milliseconds timeout{30000};
  // Which outside service is called ("print", "relay", ...), for the figures of each (see Client::Calls).
  std::string service;
};

struct ClientResponse {
  int status = 0;
  std::string reason;
  Fields headers;
  std::string body;
};

// No answer came. The kind lets a caller word the failure for its own users.
class ClientError : public std::runtime_error {
 public:
  enum class Kind {
    kBadUrl,           // nothing was sent
    kNotResolved,      // the host name was not found, or not in time
    kNotConnected,     // the connection was refused or failed
    kConnectTimedOut,  // the connection was not made in time
    kNotSent,          // the request could not be written
    kNoAnswer,         // no complete answer in time
    kBadAnswer,        // an answer that is malformed, too large or cut short
    kCancelled,        // the server is stopping, or CancelAll
    kTooManyWaits,     // every outside wait is taken
  };
  ClientError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// What one client's calls to one outside service came to.
struct ServiceCalls {
  std::string service;          // "other" for requests that name none
  std::uint64_t succeeded = 0;  // answered with a 2xx status
  std::uint64_t refused = 0;    // answered with another status
  std::uint64_t failed = 0;     // no answer (see ClientError)
  std::optional<std::chrono::system_clock::time_point> last_success;
  std::optional<std::chrono::system_clock::time_point> last_failure;  // refused or failed
};

// Sends HTTP/1.1 requests to outside services, one connection each, with a deadline. Thread-safe; a client must
// outlive the Sends under way and the pool it was built on.
class Client {
 public:
  // A client whose waits hold their calling thread.
  Client();
  // A client whose waits are outside waits of `workers`: a worker of that pool waiting in Send is replaced for the
  // length of the wait, the pool's hooks run around it, and the pool's Stop() cancels it.
  explicit Client(WorkerPool& workers);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Returns an answer of any status; throws ClientError when there is none.
  ClientResponse Send(const ClientRequest& request);
  // Ends every Send under way at once: each throws ClientError.
  void CancelAll();
  // Each service called so far, by name.
  std::vector<ServiceCalls> Calls() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace varnek::http
