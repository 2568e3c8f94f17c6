#pragma once
// Shelly smart relays (second generation) through their HTTP RPC interface, switch channel 0.
#include <chrono>
#include <string>
#include <string_view>

#include "common/Exceptions.h"
#include "host/http/Client.h"

namespace varnek::devices {

// What a relay is asked to do.
enum class RelayCommand { kSwitchOn, kSwitchOff, kToggle, kStatus };

// The path of a command, appended to the relay's base url ("/rpc/Switch.Set?id=0&on=true", ...).
std::string_view RelayPath(RelayCommand command);

// Connect and read time-outs of every relay request, except the button command route.
inline constexpr std::chrono::milliseconds kRelayTimeout{5000};
// The button command route waits this long.
inline constexpr std::chrono::milliseconds kRelayButtonTimeout{600000};
inline constexpr const char* kRelayUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/52.0.2743.116 "
    "Safari/537.36";

// A relay request that did not get a 2xx answer: no url, a url not understood, a host not found, a
// connection that fails or times out, an answer that does not arrive in time, or another HTTP status.
class RelayError : public Error {
 public:
  using Error::Error;
  const char* ClassName() const override { return "EShellyError"; }
};

// One GET to a relay ("http://host[:port]/path?query"; the scheme is compared without regard to case), sent by
// `client` (built on the route workers, its wait holds no route's place). Name resolution and the exchange share
// the `timeout` budget. Returns the body of a 2xx answer; anything else raises RelayError. Plain HTTP only:
// other schemes (https included) fail without any connection attempt.
std::string RelayGet(http::Client& client, const std::string& url, std::chrono::milliseconds timeout = kRelayTimeout);

// The switch state in a Switch.GetStatus reply: its boolean member "output". A body that is not a JSON
// object, or whose "output" is missing or not a boolean, raises RelayError.
bool RelaySwitchIsOn(const std::string& body);

// A relay at a configured address, as machine records and other components name it.
class RelayClient {
 public:
  explicit RelayClient(http::Client& client, std::string url = {}) : url(std::move(url)), client_(&client) {}

  // The device base url as configured: "192.168.1.50", "http://relay.lan/", "HTTP://10.0.0.7:8080".
  std::string url;
  // Connect and read time-outs.
  std::chrono::milliseconds timeout = kRelayTimeout;

  // Switch on / off; the reply is not examined. Failures (RelayError) pass to the caller.
  void SwitchOn() { Send(RelayCommand::kSwitchOn); }
  void SwitchOff() { Send(RelayCommand::kSwitchOff); }
  // Any command; the reply body.
  std::string Send(RelayCommand command) const;

  // url with "http://" in front unless it starts with the letter h (either case), and without one trailing
  // "/". An empty url raises RelayError "URL non impostato".
  std::string BaseUrl() const;

 private:
  http::Client* client_;
};

}  // namespace varnek::devices
