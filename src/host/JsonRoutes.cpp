#include "host/JsonRoutes.h"

#include <fmt/printf.h>

#include "common/HttpErrors.h"
#include "common/TextUtils.h"

namespace varnek::host {

namespace {
constexpr const char* kNotSupported = "Body ContentType \"%s\" not supported";
constexpr const char* kInvalidBody = "Invalid body";
constexpr const char* kNotAnObject = "Body is not a JSON object";
constexpr size_t kMessageLength = 200;

std::string CutText(std::string_view text, size_t length) {
  return text.size() <= length ? std::string(text) : std::string(text.substr(0, length)) + "...";
}
}  // namespace

std::string ContentTypeForMessage(const std::string& header) {
  std::string_view text = header;
  size_t semicolon = text.find(';');
  std::string result = Trim(text.substr(0, semicolon));
  while (semicolon != std::string_view::npos) {
    text = text.substr(semicolon + 1);
    semicolon = text.find(';');
    std::string_view parameter = TrimView(text.substr(0, semicolon));
    size_t equals = parameter.find('=');
    if (equals != std::string_view::npos && SameText(TrimView(parameter.substr(0, equals)), "charset")) {
      std::string_view charset = TrimView(parameter.substr(equals + 1));
      if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
        charset = charset.substr(1, charset.size() - 2);
      result += ";charset=" + std::string(charset);
      break;
    }
  }
  return result;
}

nlohmann::json ReadJsonObjectBody(const Incoming& request) {
  if (request.content_type != nullptr) {
    const std::string& header = *request.content_type;
    std::string_view media_type = TrimView(std::string_view(header).substr(0, header.find(';')));
    if (!SameText(media_type, kMediaJson))
      throw UnsupportedBodyError(fmt::sprintf(kNotSupported, ContentTypeForMessage(header)));
  }
  // A NUL byte is never part of a JSON text: refused rather than read up to it.
  if (TrimView(request.body).empty() || request.body.find('\0') != std::string_view::npos)
    throw InvalidBodyError(kInvalidBody);
  nlohmann::json body;
  try {
    body = nlohmann::json::parse(request.body);
  } catch (const nlohmann::json::exception& error) {
    // The parser quotes what it read: a long unterminated string would come back whole.
    throw InvalidBodyError(CutText(error.what(), kMessageLength));
  }
  if (!body.is_object()) throw UnsupportedBodyError(kNotAnObject);
  return body;
}

Answer JsonAnswer(const nlohmann::ordered_json& body, int status) {
  return Answer{
      status, {}, kContentTypeJson, body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
}

}  // namespace varnek::host
