#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/http/BodyFile.h"

namespace varnek::host {

inline constexpr const char* kMediaJson = "application/json";
inline constexpr const char* kMediaText = "text/plain";
inline constexpr const char* kContentTypeJson = "application/json; charset=UTF-8";
inline constexpr const char* kContentTypeText = "text/plain; charset=UTF-8";

// What a route is given of an HTTP request: its content type (null when the request has none), its body and the
// client's address as the connection gives it (never as a header claims it).
struct Incoming {
  const std::string* content_type = nullptr;
  std::string_view body;
  std::string_view peer = {};
};

// What a route answers. An empty reason stands for the standard phrase of the status.
struct Answer {
  int status = 200;
  std::string reason;
  std::string content_type;
  std::string body;
  bool close = false;  // close the connection after the answer
  // Further headers (name, value); values are sent as given, so callers keep them to one line.
  std::vector<std::pair<std::string, std::string>> headers = {};
  // When open, the body instead of `body`: the file is sent from disk as the client reads it.
  http::BodyFile file = {};
};

inline Answer TextAnswer(std::string text, int status = 200) {
  return Answer{status, {}, kContentTypeText, std::move(text)};
}

}  // namespace varnek::host
