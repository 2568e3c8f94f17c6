#pragma once
// Shelly smart relays (second generation) through their HTTP RPC interface, switch channel 0.
#include <chrono>
#include <string>
#include <string_view>

#include "common/Exceptions.h"

namespace varnek {

// What a relay is asked to do.
enum class TShellyComando { scAccendi, scSpegni, scInverti, scStato };

// The path of a command, appended to the relay's base URL ("/rpc/Switch.Set?id=0&on=true", ...).
std::string_view ShellyPath(TShellyComando comando);

// Connect and read time-outs of every relay request, except the button command route.
inline constexpr std::chrono::milliseconds kShellyTimeout{5000};
// The button command route waits this long.
inline constexpr std::chrono::milliseconds kShellyTimeoutPulsante{600000};
inline constexpr const char* kShellyUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/52.0.2743.116 "
    "Safari/537.36";

// A relay request that did not get a 2xx answer: no URL, a URL not understood, a host not found, a
// connection that fails or times out, an answer that does not arrive in time, or another HTTP status.
class EShellyError : public EVarnekError {
 public:
  using EVarnekError::EVarnekError;
  const char* ClassName() const override { return "EShellyError"; }
};

// One GET to a relay ("http://host[:port]/path?query"; the scheme is compared without regard to case).
// Name resolution and connection share the `timeout` budget; each read may take up to `timeout`.
// Returns the body of a 2xx answer; anything else raises EShellyError. Plain HTTP only: other schemes
// (https included) fail without any connection attempt.
std::string ShellyGet(const std::string& url, std::chrono::milliseconds timeout = kShellyTimeout);

// The switch state in a Switch.GetStatus reply: its boolean member "output". A body that is not a JSON
// object, or whose "output" is missing or not a boolean, raises EShellyError.
bool ShellyOutput(const std::string& body);

// A relay at a configured address, as machine records and other components name it.
class TShellyClient {
 public:
  TShellyClient() = default;
  explicit TShellyClient(std::string url) : URL(std::move(url)) {}

  // The device base URL as configured: "192.168.1.50", "http://relay.lan/", "HTTP://10.0.0.7:8080".
  std::string URL;
  // Connect and read time-outs.
  std::chrono::milliseconds Timeout = kShellyTimeout;

  // Switch on / off; the reply is not examined. Failures (EShellyError) pass to the caller.
  void SwitchON() { Invia(TShellyComando::scAccendi); }
  void SwitchOFF() { Invia(TShellyComando::scSpegni); }
  // Any command; the reply body.
  std::string Invia(TShellyComando comando) const;

  // URL with "http://" in front unless it starts with the letter h (either case), and without one trailing
  // "/". An empty URL raises EShellyError "URL non impostato".
  std::string BaseURL() const;
};

}  // namespace varnek
