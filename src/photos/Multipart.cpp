/*
 * Splits a multipart/form-data body into parts without copying their content. ReadFormParts checks
 * the media type and boundary, then walks the body from delimiter to delimiter. Each part's header
 * block goes to ReadPartHeaders, which uses ParameterOf for the Content-Disposition parameters.
 * Any malformation fails the whole read, and FileParts keeps the parts that have a filename.
 */
#include "photos/Multipart.h"

#include "common/TextUtils.h"

namespace varnek::photos {

namespace {

constexpr size_t kMaxBoundary = 70;  // RFC 2046

// The value of a parameter of a header value ("boundary", "name", "filename"); quotes removed.
std::optional<std::string> ParameterOf(std::string_view header, std::string_view parameter) {
  // Parameters start after the first ';', so the media type or disposition type itself is never
  // matched as a parameter.
  size_t position = header.find(';');
  while (position != std::string_view::npos) {
    std::string_view rest = header.substr(position + 1);
    // A quoted value may hold ';': find the end of this parameter honouring quotes.
    size_t end = 0;
    bool quoted = false;
    for (; end < rest.size(); ++end) {
      if (rest[end] == '"') quoted = !quoted;
      if (rest[end] == ';' && !quoted) break;
    }
    std::string_view item = TrimView(rest.substr(0, end));
    const size_t equals = item.find('=');
    if (equals != std::string_view::npos && SameText(TrimView(item.substr(0, equals)), parameter)) {
      std::string_view value = TrimView(item.substr(equals + 1));
      // For example, name="photo" becomes photo, while a value with only an opening quote keeps
      // that quote.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      return std::string(value);
    }
    // end is relative to rest, so the next ';' sits at position + 1 + end. For "form-data; name=a;
    // filename=b" this moves from the first ';' to the second.
    position = end < rest.size() ? position + 1 + end : std::string_view::npos;
  }
  return std::nullopt;
}

// Reads one part's header block; false when it is malformed.
bool ReadPartHeaders(std::string_view block, FormPart& part) {
  bool has_disposition = false;
  while (!block.empty()) {
    const size_t line_end = block.find("\r\n");
    std::string_view line = block.substr(0, line_end);
    // The last header line may lack a CRLF and is then taken to the end of the block.
    block = line_end == std::string_view::npos ? std::string_view() : block.substr(line_end + 2);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view name = TrimView(line.substr(0, colon));
    std::string_view value = TrimView(line.substr(colon + 1));
    if (SameText(name, "Content-Disposition")) {
      has_disposition = true;
      part.name = ParameterOf(value, "name").value_or("");
      part.file_name = ParameterOf(value, "filename");
    } else if (SameText(name, "Content-Type")) {
      part.content_type = std::string(value);
    }
  }
  // A part must carry Content-Disposition; Content-Type is optional, and other headers are
  // ignored.
  return has_disposition;
}

}  // namespace

std::optional<std::vector<FormPart>> ReadFormParts(const std::string* content_type, std::string_view body,
                                                   size_t max_parts) {
  if (content_type == nullptr) return std::nullopt;
  // Parameters are cut off before the media type is compared, without regard to case.
  std::string_view media = TrimView(std::string_view(*content_type).substr(0, content_type->find(';')));
  if (!SameText(media, "multipart/form-data")) return std::nullopt;
  const std::optional<std::string> boundary = ParameterOf(*content_type, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > kMaxBoundary) return std::nullopt;

  const std::string delimiter = "--" + *boundary;
  const std::string next_delimiter = "\r\n" + delimiter;
  // The first delimiter may follow a preamble, which is ignored.
  size_t position = body.substr(0, delimiter.size()) == delimiter ? 0 : body.find(next_delimiter);
  if (position == std::string_view::npos) return std::nullopt;
  // Steps past the delimiter, including its leading CRLF when a preamble preceded it.
  position += body.substr(position, 2) == "\r\n" ? next_delimiter.size() : delimiter.size();

  std::vector<FormPart> parts;
  while (true) {
    // Two dashes right after a delimiter close the body, and anything after them is ignored.
    if (body.substr(position, 2) == "--") return parts;  // the closing delimiter
    // Transport padding after a delimiter, then its line break.
    while (position < body.size() && (body[position] == ' ' || body[position] == '\t')) ++position;
    if (body.substr(position, 2) != "\r\n") return std::nullopt;
    position += 2;
    // This is checked only when another part starts, so exactly max_parts parts are still
    // accepted.
    if (parts.size() == max_parts) return std::nullopt;

    const size_t headers_end = body.find("\r\n\r\n", position);
    if (headers_end == std::string_view::npos) return std::nullopt;
    FormPart part;
    if (!ReadPartHeaders(body.substr(position, headers_end - position), part)) return std::nullopt;
    const size_t content_start = headers_end + 4;
    // A part's content ends at the CRLF before the next delimiter, so that CRLF is not part of the
    // content.
    const size_t content_end = body.find(next_delimiter, content_start);
    if (content_end == std::string_view::npos) return std::nullopt;
    part.content = body.substr(content_start, content_end - content_start);
    parts.push_back(std::move(part));
    position = content_end + next_delimiter.size();
  }
}

std::vector<const FormPart*> FileParts(const std::vector<FormPart>& parts) {
  std::vector<const FormPart*> files;
  for (const FormPart& part : parts)
    if (part.file_name) files.push_back(&part);
  return files;
}

}  // namespace varnek::photos
