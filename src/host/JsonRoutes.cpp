#include "host/JsonRoutes.h"

#include <fmt/printf.h>

#include <cctype>

#include <nlohmann/json.hpp>

#include "common/HttpErrors.h"
#include "common/TextUtils.h"

namespace varnek::host {

namespace {
constexpr const char* kNotSupported = "Body ContentType \"%s\" not supported";
constexpr const char* kInvalidBody = "Invalid body";
constexpr const char* kNotAnObject = "Body is not a JSON object";
constexpr const char* kContentTypeInvalid = "Body ContentType not valid";
constexpr size_t kMessageLength = 200;
// Registered media types name their type and subtype in at most 127 characters each; a header far longer than
// any real one is no content type the server can use.
constexpr size_t kMaxNameLength = 127;
constexpr size_t kMaxContentTypeLength = 1024;

bool IsMediaTypeName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) &&
        std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos)
      return false;
  return true;
}

// "type/subtype", then parameters, within the length a content type can have.
bool IsUsableContentType(std::string_view header) {
  if (header.size() > kMaxContentTypeLength) return false;
  const std::string_view media_type = TrimView(header.substr(0, header.find(';')));
  const size_t slash = media_type.find('/');
  return slash != std::string_view::npos && IsMediaTypeName(media_type.substr(0, slash)) &&
         IsMediaTypeName(media_type.substr(slash + 1));
}
}  // namespace

std::optional<std::string> CharsetOf(const std::string& content_type) {
  std::string_view text = content_type;
  for (size_t semicolon = text.find(';'); semicolon != std::string_view::npos; semicolon = text.find(';')) {
    text = text.substr(semicolon + 1);
    std::string_view parameter = TrimView(text.substr(0, text.find(';')));
    size_t equals = parameter.find('=');
    if (equals != std::string_view::npos && SameText(TrimView(parameter.substr(0, equals)), "charset")) {
      std::string_view charset = TrimView(parameter.substr(equals + 1));
      if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
        charset = charset.substr(1, charset.size() - 2);
      return std::string(charset);
    }
  }
  return std::nullopt;
}

std::string ContentTypeForMessage(const std::string& header) {
  std::string result = Trim(std::string_view(header).substr(0, header.find(';')));
  if (const auto charset = CharsetOf(header)) result += ";charset=" + *charset;
  return result;
}

void ReadJsonObjectBody(const Incoming& request, const std::function<void(const nlohmann::json&)>& read) {
  if (request.content_type != nullptr) {
    const std::string& header = *request.content_type;
    if (!IsUsableContentType(header)) throw InvalidBodyError(kContentTypeInvalid);
    std::string_view media_type = TrimView(std::string_view(header).substr(0, header.find(';')));
    if (!SameText(media_type, kMediaJson))
      throw UnsupportedBodyError(fmt::sprintf(kNotSupported, ContentTypeForMessage(header)));
  }
  // A NUL byte is never part of a JSON text: refused rather than read up to it.
  if (TrimView(request.body).empty() || request.body.find('\0') != std::string_view::npos)
    throw InvalidBodyError(kInvalidBody);
  // A body declared in a Latin charset is read as such (Windows-1252, the superset browsers use for both).
  const std::optional<std::string> charset =
      request.content_type ? CharsetOf(*request.content_type) : std::optional<std::string>();
  const bool latin = charset && (SameText(*charset, "windows-1252") || SameText(*charset, "cp1252") ||
                                 SameText(*charset, "iso-8859-1") || SameText(*charset, "latin1"));
  const std::string transcoded = latin ? Cp1252ToUtf8(request.body) : std::string();
  nlohmann::json body;
  try {
    body = nlohmann::json::parse(latin ? std::string_view(transcoded) : request.body);
  } catch (const nlohmann::json::exception& error) {
    // The parser quotes what it read: a long unterminated string would come back whole.
    throw InvalidBodyError(Abbreviated(error.what(), kMessageLength));
  }
  if (!body.is_object()) throw UnsupportedBodyError(kNotAnObject);
  read(body);
}

Answer JsonAnswer(const nlohmann::ordered_json& body, int status) {
  return Answer{
      status, {}, kContentTypeJson, body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
}

Answer JsonAnswerOf(const std::function<void(nlohmann::ordered_json&)>& write, int status) {
  nlohmann::ordered_json body;
  write(body);
  return JsonAnswer(body, status);
}

}  // namespace varnek::host
