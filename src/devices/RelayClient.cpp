/*
 * Talks to relays over plain HTTP GET on their RPC switch endpoints. RelayGet parses the URL and
 * resolves a host name with a time-limited lookup, unless the host is already a numeric address.
 * It then sends the URL, rebuilt on that address, through the shared http::Client within what is
 * left of the same budget, and turns client failures and non-2xx statuses into RelayError.
 * RelaySwitchIsOn reads the boolean "output" of a status answer, and RelayClient::Send joins the
 * configured base URL with a command's path.
 */
#include "devices/RelayClient.h"

#include <arpa/inet.h>
#include <fmt/printf.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/TextUtils.h"
#include "host/http/Client.h"

namespace varnek::devices {

namespace {

// RelayPath indexes this array by the command's underlying value, so the entries must stay in
// RelayCommand's order.
constexpr std::array<std::string_view, 4> kPaths = {
    "/rpc/Switch.Set?id=0&on=true",
    "/rpc/Switch.Set?id=0&on=false",
    "/rpc/Switch.Toggle?id=0",
    "/rpc/Switch.GetStatus?id=0",
};

constexpr const char* kUrlNotSet = "URL non impostato";
constexpr const char* kUrlNotValid = "URL non valido: \"%s\"";
constexpr const char* kSchemeNotSupported = "Protocollo \"%s\" non supportato (solo http): \"%s\"";
constexpr const char* kAddressNotFound = "Indirizzo \"%s\" non trovato: %s";
constexpr const char* kAddressNotResolved = "Indirizzo \"%s\" non risolto entro %d ms";
constexpr const char* kConnectionFailed = "Connessione a %s:%d non riuscita";
constexpr const char* kConnectionTimedOut = "Connessione a %s:%d non riuscita entro %d ms";
constexpr const char* kNoAnswer = "Nessuna risposta da %s:%d entro %d ms";
constexpr const char* kSendFailed = "Invio della richiesta a %s:%d non riuscito";
constexpr const char* kRequestFailed = "Richiesta a %s non riuscita (%s)";
constexpr const char* kHttpStatus = "Risposta HTTP %d da %s";
constexpr const char* kInvalidAnswer = "Risposta non valida: %s";
constexpr const char* kNotAnObjectText = "Risposta non valida: non è un oggetto JSON";
constexpr const char* kOutputMissing = "Risposta senza valore booleano \"output\"";

struct ParsedUrl {
  std::string Host;  // without the brackets of an IPv6 literal
  int Port = 80;
  std::string Target;  // path and query, at least "/"
};

ParsedUrl ParseUrl(const std::string& url) {
  const size_t scheme_end = url.find("://");
  // A missing scheme, or one of zero length as in "://relay", is refused.
  if (scheme_end == std::string::npos || scheme_end == 0) throw RelayError(fmt::sprintf(kUrlNotValid, url));
  const std::string scheme = url.substr(0, scheme_end);
  if (!SameText(scheme, "http")) throw RelayError(fmt::sprintf(kSchemeNotSupported, scheme, url));

  std::string_view rest = std::string_view(url).substr(scheme_end + 3);
  rest = rest.substr(0, rest.find('#'));
  const size_t authority_end = rest.find_first_of("/?");
  const std::string_view authority = rest.substr(0, authority_end);
  ParsedUrl parsed;
  // Target is never empty: it is "/" or starts at the '/' or '?' that ended the authority, so
  // front() below is defined.
  parsed.Target = authority_end == std::string_view::npos ? "/" : std::string(rest.substr(authority_end));
  if (parsed.Target.front() == '?') parsed.Target.insert(0, "/");

  std::string_view port_text;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) throw RelayError(fmt::sprintf(kUrlNotValid, url));
    parsed.Host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') throw RelayError(fmt::sprintf(kUrlNotValid, url));
      port_text = after.substr(1);
      if (port_text.empty()) throw RelayError(fmt::sprintf(kUrlNotValid, url));
    }
  } else {
    const size_t colon = authority.find(':');
    parsed.Host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      if (port_text.empty()) throw RelayError(fmt::sprintf(kUrlNotValid, url));
    }
  }
  // An '@' would bring user information into the authority, and whitespace cannot be part of a
  // host; both are refused, as is an empty host.
  if (parsed.Host.empty() || parsed.Host.find_first_of("@ \t\r\n") != std::string::npos)
    throw RelayError(fmt::sprintf(kUrlNotValid, url));
  if (!port_text.empty()) {
    // At most five digits keeps stoi within int, and the range check then refuses "0" and "99999".
    if (!IsDigits(port_text) || port_text.size() > 5) throw RelayError(fmt::sprintf(kUrlNotValid, url));
    parsed.Port = std::stoi(std::string(port_text));
    if (parsed.Port < 1 || parsed.Port > 65535) throw RelayError(fmt::sprintf(kUrlNotValid, url));
  }
  return parsed;
}

bool IsNumericAddress(const std::string& host) {
  unsigned char buffer[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// The address of a host name, IPv4 preferred (relays live on IPv4 networks). The system resolver has no
// time-out of its own, so it runs on a thread of its own that is left behind when the time is up.
std::string Resolve(const std::string& host, std::chrono::milliseconds timeout) {
  // Shared between this call and the resolver thread; the shared_ptr keeps it alive if the call
  // returns first.
  struct Outcome {
    std::mutex Mutex;
    std::condition_variable Done;
    bool Finished = false;
    int Code = 0;
    std::string Address;
  };
  auto outcome = std::make_shared<Outcome>();
  // host is captured by value for the same reason: the detached thread may outlive this call.
  std::thread([outcome, host] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    std::string address;
    if (code == 0) {
      const addrinfo* chosen = found;
      // The first IPv4 entry is taken; without one, the first entry of any family.
      for (const addrinfo* item = found; item != nullptr; item = item->ai_next)
        if (item->ai_family == AF_INET) {
          chosen = item;
          break;
        }
      char text[INET6_ADDRSTRLEN] = {};
      const void* raw =
          chosen->ai_family == AF_INET
              ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(chosen->ai_addr)->sin_addr)
              : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(chosen->ai_addr)->sin6_addr);
      if (inet_ntop(chosen->ai_family, raw, text, sizeof(text)) != nullptr) address = text;
      freeaddrinfo(found);
    }
    // Results are stored and notified under the mutex, so the waiter cannot miss a finish that
    // lands just before it waits.
    std::lock_guard lock(outcome->Mutex);
    outcome->Code = code;
    outcome->Address = std::move(address);
    outcome->Finished = true;
    outcome->Done.notify_all();
  }).detach();

  std::unique_lock lock(outcome->Mutex);
  // The predicate also covers a lookup that finished before the wait, and spurious wake-ups. On
  // time-out the thread keeps running and its result is discarded.
  if (!outcome->Done.wait_for(lock, timeout, [&] { return outcome->Finished; }))
    throw RelayError(fmt::sprintf(kAddressNotResolved, host, static_cast<int>(timeout.count())));
  if (outcome->Code != 0) throw RelayError(fmt::sprintf(kAddressNotFound, host, gai_strerror(outcome->Code)));
  // A successful lookup that produced no text, as when inet_ntop fails, is also reported as not
  // found.
  if (outcome->Address.empty()) throw RelayError(fmt::sprintf(kAddressNotFound, host, "nessun indirizzo"));
  return outcome->Address;
}

}  // namespace

std::string_view RelayPath(RelayCommand command) { return kPaths[static_cast<size_t>(command)]; }

std::string RelayGet(http::Client& client, const std::string& url, std::chrono::milliseconds timeout) {
  const ParsedUrl target = ParseUrl(url);
  const auto started = std::chrono::steady_clock::now();
  const int ms = static_cast<int>(timeout.count());
  // Literal addresses skip the lookup; names are resolved once, and the URL below is built on the
  // address found.
  const std::string address = IsNumericAddress(target.Host) ? target.Host : Resolve(target.Host, timeout);
  // Resolving and the exchange share one budget.
  const auto left =
      timeout - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

  http::ClientRequest request;
  request.url = "http://" + (address.find(':') == std::string::npos ? address : "[" + address + "]") + ":" +
                std::to_string(target.Port) + target.Target;
  request.headers.Add("User-Agent", kRelayUserAgent);
  // At least 1 ms: with a 2000 ms budget and a lookup that took 2100 ms, left is -100 ms and the
  // request still gets 1 ms.
  request.timeout = std::max(left, std::chrono::milliseconds(1));
  request.service = "relay";
  http::ClientResponse answer;
  try {
    answer = client.Send(request);
  } catch (const http::ClientError& failure) {
    using Kind = http::ClientError::Kind;
    // Messages name the host as written in the URL, not the resolved address, and time-outs report
    // the whole budget in ms.
    switch (failure.kind()) {
      case Kind::kNotConnected:
        throw RelayError(fmt::sprintf(kConnectionFailed, target.Host, target.Port));
      case Kind::kConnectTimedOut:
        throw RelayError(fmt::sprintf(kConnectionTimedOut, target.Host, target.Port, ms));
      case Kind::kNoAnswer:
        throw RelayError(fmt::sprintf(kNoAnswer, target.Host, target.Port, ms));
      case Kind::kNotSent:
        throw RelayError(fmt::sprintf(kSendFailed, target.Host, target.Port));
      default:
        throw RelayError(fmt::sprintf(kRequestFailed, url, failure.what()));
    }
  }
  // Only 2xx answers count: a 404 raises RelayError with the status and the original URL.
  if (answer.status < 200 || answer.status > 299) throw RelayError(fmt::sprintf(kHttpStatus, answer.status, url));
  return answer.body;
}

bool RelaySwitchIsOn(const std::string& body) {
  nlohmann::json reply;
  try {
    reply = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& failure) {
    throw RelayError(fmt::sprintf(kInvalidAnswer, failure.what()));
  }
  if (!reply.is_object()) throw RelayError(kNotAnObjectText);
  auto output = reply.find("output");
  // The value must be a JSON boolean: {"output":true} gives true, while {"output":1} or a missing
  // key raises RelayError.
  if (output == reply.end() || !output->is_boolean()) throw RelayError(kOutputMissing);
  return output->get<bool>();
}

std::string RelayClient::BaseUrl() const {
  if (url.empty()) throw RelayError(kUrlNotSet);
  std::string base = url.front() == 'h' || url.front() == 'H' ? url : "http://" + url;
  if (base.back() == '/') base.pop_back();
  return base;
}

std::string RelayClient::Send(RelayCommand command) const {
  // Uses the member timeout and the client behind client_; BaseUrl throws before any network work
  // when url is empty.
  return RelayGet(*client_, BaseUrl() + std::string(RelayPath(command)), timeout);
}

}  // namespace varnek::devices
