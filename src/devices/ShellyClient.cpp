/*
 * Sends one HTTP GET to a relay and reads its replies. ShellyGet first splits the URL with
 * ParseUrl. Unless the host is a numeric address, it resolves the name on a detached thread within
 * the time-out. It then sends the request with cpp-httplib, mapping the host to the resolved
 * address so the connection uses it, and turns each library error or non-2xx status into
 * EShellyError with a formatted message. ShellyOutput reads the boolean "output" of a status
 * reply, and TShellyClient builds a base URL from its configured address and appends a command
 * path.
 */
#include "devices/ShellyClient.h"

#include "common/RunSlots.h"

#include <arpa/inet.h>
#include <fmt/printf.h>
#include <httplib.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "common/TextUtils.h"

namespace varnek {

namespace {

// Indexed by the underlying value of TShellyComando, so this order must match scAccendi, scSpegni,
// scInverti, scStato; reordering either one changes which request a command sends.
constexpr std::array<std::string_view, 4> kPaths = {
    "/rpc/Switch.Set?id=0&on=true",
    "/rpc/Switch.Set?id=0&on=false",
    "/rpc/Switch.Toggle?id=0",
    "/rpc/Switch.GetStatus?id=0",
};

// printf-style templates filled by fmt::sprintf; the %s and %d arguments are the URL, host, port,
// time-out in milliseconds or library text, in the order each template lists them.
constexpr const char* kUrlNonImpostato = "URL non impostato";
constexpr const char* kUrlNonValido = "URL non valido: \"%s\"";
constexpr const char* kProtocolloNonSupportato = "Protocollo \"%s\" non supportato (solo http): \"%s\"";
constexpr const char* kIndirizzoNonTrovato = "Indirizzo \"%s\" non trovato: %s";
constexpr const char* kIndirizzoNonRisolto = "Indirizzo \"%s\" non risolto entro %d ms";
constexpr const char* kConnessioneFallita = "Connessione a %s:%d non riuscita";
constexpr const char* kConnessioneScaduta = "Connessione a %s:%d non riuscita entro %d ms";
constexpr const char* kRispostaMancante = "Nessuna risposta da %s:%d entro %d ms";
constexpr const char* kInvioFallito = "Invio della richiesta a %s:%d non riuscito";
constexpr const char* kRichiestaFallita = "Richiesta a %s non riuscita (%s)";
constexpr const char* kStatoHttp = "Risposta HTTP %d da %s";
constexpr const char* kRispostaNonValida = "Risposta non valida: %s";
constexpr const char* kNonOggetto = "Risposta non valida: non è un oggetto JSON";
constexpr const char* kOutputMancante = "Risposta senza valore booleano \"output\"";

// Port stays 80 when the URL names none.
struct ParsedUrl {
  std::string Host;  // without the brackets of an IPv6 literal
  int Port = 80;
  std::string Target;  // path and query, at least "/"
};

ParsedUrl ParseUrl(const std::string& url) {
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos || schemeEnd == 0) throw EShellyError(fmt::sprintf(kUrlNonValido, url));
  const std::string scheme = url.substr(0, schemeEnd);
  if (!SameText(scheme, "http")) throw EShellyError(fmt::sprintf(kProtocolloNonSupportato, scheme, url));

  std::string_view rest = std::string_view(url).substr(schemeEnd + 3);
  // The fragment is cut before the authority is located, so nothing after '#' is ever sent.
  rest = rest.substr(0, rest.find('#'));
  const size_t authorityEnd = rest.find_first_of("/?");
  const std::string_view authority = rest.substr(0, authorityEnd);
  ParsedUrl parsed;
  parsed.Target = authorityEnd == std::string_view::npos ? "/" : std::string(rest.substr(authorityEnd));
  // Target is never empty here: either it is "/" or it starts at the '/' or '?' that ended the
  // authority, so front() is valid and a bare query gets its leading "/".
  if (parsed.Target.front() == '?') parsed.Target.insert(0, "/");

  std::string_view portText;
  // Bracketed IPv6 literal: the host is what lies between the brackets, and only ":port" may
  // follow the closing bracket.
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) throw EShellyError(fmt::sprintf(kUrlNonValido, url));
    parsed.Host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') throw EShellyError(fmt::sprintf(kUrlNonValido, url));
      portText = after.substr(1);
      if (portText.empty()) throw EShellyError(fmt::sprintf(kUrlNonValido, url));
    }
  } else {
    // Without brackets the first colon separates host from port text, and "host:" with nothing
    // after the colon is rejected.
    const size_t colon = authority.find(':');
    parsed.Host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      portText = authority.substr(colon + 1);
      if (portText.empty()) throw EShellyError(fmt::sprintf(kUrlNonValido, url));
    }
  }
  if (parsed.Host.empty() || parsed.Host.find_first_of("@ \t\r\n") != std::string::npos)
    throw EShellyError(fmt::sprintf(kUrlNonValido, url));
  if (!portText.empty()) {
    // The five-character limit keeps std::stoi within int range; the range check then rejects
    // values such as "0" or "99999".
    if (!IsDigits(portText) || portText.size() > 5) throw EShellyError(fmt::sprintf(kUrlNonValido, url));
    parsed.Port = std::stoi(std::string(portText));
    if (parsed.Port < 1 || parsed.Port > 65535) throw EShellyError(fmt::sprintf(kUrlNonValido, url));
  }
  return parsed;
}

// True for text that inet_pton accepts as IPv4 or IPv6; the buffer is sized for in6_addr, the
// larger of the two.
bool IsNumericAddress(const std::string& host) {
  unsigned char buffer[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// The address of a host name, IPv4 preferred (relays live on IPv4 networks). The system resolver has no
// time-out of its own, so it runs on a thread of its own that is left behind when the time is up.
std::string Resolve(const std::string& host, std::chrono::milliseconds timeout) {
  // Shared through a shared_ptr so that a resolver thread that outlives a timed-out caller still
  // writes into live memory, and then holds the last reference.
  struct Outcome {
    std::mutex Mutex;
    std::condition_variable Done;
    bool Finished = false;
    int Code = 0;
    std::string Address;
  };
  auto outcome = std::make_shared<Outcome>();
  // host is captured by value because the caller's string may be gone by the time the detached
  // thread finishes.
  std::thread([outcome, host] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    std::string address;
    if (code == 0) {
      const addrinfo* chosen = found;
      // The first AF_INET entry wins; with none, the first entry of any family is used.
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
      // If inet_ntop fails the address stays empty, which is reported as not found at the check
      // below.
      if (inet_ntop(chosen->ai_family, raw, text, sizeof(text)) != nullptr) address = text;
      // Freed only on success, the only case in which getaddrinfo fills in the list.
      freeaddrinfo(found);
    }
    // Every field is written under the lock and Finished is set before the notify, so the waiter's
    // predicate only ever sees a complete outcome.
    std::lock_guard lock(outcome->Mutex);
    outcome->Code = code;
    outcome->Address = std::move(address);
    outcome->Finished = true;
    outcome->Done.notify_all();
  }).detach();

  std::unique_lock lock(outcome->Mutex);
  // The predicate also covers a thread that finished before the wait began, and spurious wake-ups.
  // On time-out the call throws while the thread keeps running.
  if (!outcome->Done.wait_for(lock, timeout, [&] { return outcome->Finished; }))
    throw EShellyError(fmt::sprintf(kIndirizzoNonRisolto, host, static_cast<int>(timeout.count())));
  if (outcome->Code != 0) throw EShellyError(fmt::sprintf(kIndirizzoNonTrovato, host, gai_strerror(outcome->Code)));
  if (outcome->Address.empty()) throw EShellyError(fmt::sprintf(kIndirizzoNonTrovato, host, "nessun indirizzo"));
  return outcome->Address;
}

}  // namespace

// The enum's underlying value picks the path, e.g. scStato (3) gives "/rpc/Switch.GetStatus?id=0".
std::string_view ShellyPath(TShellyComando comando) { return kPaths[static_cast<size_t>(comando)]; }

std::string ShellyGet(const std::string& url, std::chrono::milliseconds timeout) {
  // Parsing comes first, so a malformed URL or another scheme throws before any name lookup or
  // connection.
  const ParsedUrl target = ParseUrl(url);
  // A relay may take its whole time-out to answer: other requests run meanwhile.
  TWaitOutside waiting;
  const auto started = std::chrono::steady_clock::now();
  const int ms = static_cast<int>(timeout.count());

  httplib::Client client(target.Host, target.Port);
  // Numeric hosts skip resolution. A name is resolved within the whole budget and then pinned in
  // the client's host map.
  if (!IsNumericAddress(target.Host)) client.set_hostname_addr_map({{target.Host, Resolve(target.Host, timeout)}});
  // Resolving and connecting share one budget.
  auto left =
      timeout - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // Connecting gets what resolution left, e.g. 5000 ms minus 4200 ms gives 800 ms. The 1 ms floor
  // keeps the time-out positive when resolution used it all.
  client.set_connection_timeout(std::max(left, std::chrono::milliseconds(1)));
  // Reading and writing each get the full time-out, not the remainder.
  client.set_read_timeout(timeout);
  client.set_write_timeout(timeout);
  // One request per client: the connection is not kept for reuse.
  client.set_keep_alive(false);
  // Redirects are not followed, so a 3xx answer fails the status check below.
  client.set_follow_location(false);

  httplib::Result result = client.Get(target.Target, httplib::Headers{{"User-Agent", kShellyUserAgent}});
  if (!result) {
    // The common transport failures get their own messages, with host and port. Any other error
    // reports the URL and httplib's text for the error.
    switch (result.error()) {
      case httplib::Error::Connection:
        throw EShellyError(fmt::sprintf(kConnessioneFallita, target.Host, target.Port));
      case httplib::Error::ConnectionTimeout:
        throw EShellyError(fmt::sprintf(kConnessioneScaduta, target.Host, target.Port, ms));
      case httplib::Error::Read:
        throw EShellyError(fmt::sprintf(kRispostaMancante, target.Host, target.Port, ms));
      case httplib::Error::Write:
        throw EShellyError(fmt::sprintf(kInvioFallito, target.Host, target.Port));
      default:
        throw EShellyError(fmt::sprintf(kRichiestaFallita, url, httplib::to_string(result.error())));
    }
  }
  // Only 200 to 299 passes; for example, 401 raises "Risposta HTTP 401 da " followed by the URL.
  if (result->status < 200 || result->status > 299) throw EShellyError(fmt::sprintf(kStatoHttp, result->status, url));
  return result->body;
}

// For example, {"id":0,"output":true} gives true, while {"output":"true"} throws because the value
// is a string. A parse error is rethrown as EShellyError with the parser's text.
bool ShellyOutput(const std::string& body) {
  nlohmann::json reply;
  try {
    reply = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& failure) {
    throw EShellyError(fmt::sprintf(kRispostaNonValida, failure.what()));
  }
  if (!reply.is_object()) throw EShellyError(kNonOggetto);
  auto output = reply.find("output");
  if (output == reply.end() || !output->is_boolean()) throw EShellyError(kOutputMancante);
  return output->get<bool>();
}

std::string TShellyClient::BaseURL() const {
  if (URL.empty()) throw EShellyError(kUrlNonImpostato);
  std::string base = URL.front() == 'h' || URL.front() == 'H' ? URL : "http://" + URL;
  if (base.back() == '/') base.pop_back();
  return base;
}

std::string TShellyClient::Invia(TShellyComando comando) const {
  return ShellyGet(BaseURL() + std::string(ShellyPath(comando)), Timeout);
}

}  // namespace varnek
