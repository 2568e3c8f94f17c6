/*
 * Writes the host's error answers: a JSON error object with a fixed key order, a short answer
 * whose form follows the client's Accept header, and the text for a request that is too large.
 * ErrorObject fills every key of the ErrorObject schema in ApiDocument.cpp and makes the message
 * and detail valid UTF-8. Both answer builders set Answer::reason from the message.
 */
#include "host/ErrorAnswers.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <nlohmann/json.hpp>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "host/JsonRoutes.h"

namespace varnek::host {

namespace {

// printf-style: the limit in KiB and the stage fill the two %d fields.
constexpr const char* kRequestTooLarge = "Request size exceeded the max allowed size [%d KiB] (%d)";

nlohmann::ordered_json ErrorObject(int status, const std::string& reason, const std::string& message,
                                   const std::string& class_name, const std::string& detail) {
  nlohmann::ordered_json body;
  body["statuscode"] = status;
  body["reasonstring"] = reason;
  body["message"] = ToValidUtf8(message);
  body["classname"] = class_name;
  body["detailedmessage"] = ToValidUtf8(detail);
  body["apperrorcode"] = 0;
  body["items"] = nlohmann::ordered_json::array();
  body["data"] = nullptr;
  return body;
}

}  // namespace

Answer ErrorObjectAnswer(int status, const std::string& message, const std::string& class_name,
                         const std::string& detail) {
  Answer answer = JsonAnswer(ErrorObject(status, "error", message, class_name, detail), status);
  // The reason carries the message with its class in brackets, as in "Not found [EHttpError]",
  // while the JSON reasonstring stays "error".
  answer.reason = message + " [" + class_name + "]";
  return answer;
}

// Only the start of the trimmed Accept value is compared, so "application/json, text/html" gives
// JSON but "text/html, application/json" gives HTML. A null or any other Accept gives plain text,
// with the server name on a line of its own.
Answer ShortErrorAnswer(int status, const std::string& text, const std::string& class_name, const std::string* accept) {
  const std::string message = "[" + class_name + "] " + text;
  const std::string_view accept_text = accept ? TrimView(*accept) : std::string_view();
  Answer answer;
  if (StartsWithText(accept_text, "application/json")) {
    answer = JsonAnswer(ErrorObject(status, "", message, class_name, ""), status);
  } else if (StartsWithText(accept_text, "text/html")) {
    const std::string line = HtmlEscaped(fmt::format("HTTP {}: {}", status, message));
    answer = Answer{status,
                    {},
                    "text/html; charset=UTF-8",
                    fmt::format("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>{}</title></head>"
                                "<body><h1>{}</h1><p>{}</p></body></html>\n",
                                line, kServerName, line)};
  } else {
    answer = TextAnswer(fmt::format("{}\r\nHTTP {}: {}", kServerName, status, message), status);
  }
  answer.reason = message;
  return answer;
}

// The limit is shown in whole KiB, rounded down: 1536 bytes shows as 1.
std::string RequestTooLargeText(size_t limit_bytes, int stage) {
  return fmt::sprintf(kRequestTooLarge, static_cast<long long>(limit_bytes / 1024), stage);
}

}  // namespace varnek::host
