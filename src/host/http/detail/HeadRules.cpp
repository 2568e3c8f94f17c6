/*
 * Checks a request head before the handler sees it. FindHeadEnd finds where the head ends;
 * CheckHeadBlock refuses folded lines and too many field lines on the raw block; CheckRequestHead
 * refuses, on the parsed head, versions other than 10 and 11, unclear body framing, long targets
 * and content encodings other than identity. Each check returns the first refusal in that fixed
 * order. RequestIdOf keeps a client's plain id or makes a random one.
 */
#include "host/http/detail/HeadRules.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>

#include "host/http/detail/Text.h"

namespace varnek::http::detail {
namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kMaxRequestIdLength = 64;

// Up to 64 letters, digits, '-', '_' or '.'; an empty id fails, so a new one is made.
bool IsPlainRequestId(std::string_view id) {
  return !id.empty() && id.size() <= kMaxRequestIdLength && std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
  });
}

// 64 random bits as 16 hex digits: unique enough to find one request's lines among a day's.
std::string NewRequestId() {
  // One generator per thread, seeded once, so no locking is needed.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  constexpr const char* kDigits = "0123456789abcdef";
  std::uint64_t bits = generator();
  std::string id(16, '0');
  // Digits are written low nibble first; the order does not matter for uniqueness.
  for (char& digit : id) {
    digit = kDigits[bits & 0xF];
    bits >>= 4;
  }
  return id;
}

// A line beginning with a space or tab continues the previous field; it is refused as malformed
// rather than joined.
bool HasObsFold(std::string_view head) {
  return head.find("\r\n ") != std::string_view::npos || head.find("\r\n\t") != std::string_view::npos;
}

std::size_t CountFieldLines(std::string_view head) {
  std::size_t line_ends = 0;
  // A request line, 3 fields and the blank line hold 1 + 3 + 1 = 5 CRLFs, so 3 fields.
  for (std::size_t at = head.find(kLineEnd); at != std::string_view::npos; at = head.find(kLineEnd, at + 2)) {
    ++line_ends;
  }
  // Neither the request line nor the blank line is a field.
  return line_ends < 2 ? 0 : line_ends - 2;
}

bool HasOnlyOneContentLength(const Fields& headers) {
  return headers.Count("Content-Length") == 1 && IsPlainDigits(*headers.Find("Content-Length"));
}

// Chunked is accepted only as the single Transfer-Encoding, equal to "chunked" ignoring case, with
// no Content-Length. So "gzip, chunked", or both headers together, is malformed.
bool HasPlainChunkedEncoding(const Fields& headers) {
  return headers.Count("Transfer-Encoding") == 1 && !headers.Has("Content-Length") &&
         EqualsIgnoringCase(*headers.Find("Transfer-Encoding"), "chunked");
}

bool HasFramingFault(const Fields& headers) {
  // Any Transfer-Encoding is judged by the chunked rule alone; a head with neither header has no
  // framing fault.
  if (headers.Has("Transfer-Encoding")) return !HasPlainChunkedEncoding(headers);
  if (headers.Has("Content-Length")) return !HasOnlyOneContentLength(headers);
  return false;
}

bool IsIdentityOnly(const Fields& headers) {
  // Passes when every Content-Encoding is "identity", ignoring case, and also when there is none.
  return std::all_of(headers.begin(), headers.end(), [](const Field& field) {
    return !EqualsIgnoringCase(field.name, "Content-Encoding") || EqualsIgnoringCase(field.value, "identity");
  });
}

}  // namespace

// Returns the offset just past the blank line, or npos; `from` lets a caller resume the search.
std::size_t FindHeadEnd(std::string_view buffered, std::size_t from) {
  std::size_t at = buffered.find(kHeadEnd, from);
  return at == std::string_view::npos ? at : at + kHeadEnd.size();
}

std::optional<Refusal> CheckHeadBlock(std::string_view head, std::size_t max_header_count) {
  if (HasObsFold(head)) return Refusal::kMalformed;
  if (CountFieldLines(head) > max_header_count) return Refusal::kHeaderTooLarge;
  return std::nullopt;
}

std::optional<Refusal> CheckRequestHead(const Request& head, unsigned version, std::size_t max_target_length) {
  if (version != 10 && version != 11) return Refusal::kMalformed;
  if (HasFramingFault(head.headers)) return Refusal::kMalformed;
  if (head.target.size() > max_target_length) return Refusal::kUrlTooLong;
  if (!IsIdentityOnly(head.headers)) return Refusal::kUnsupportedEncoding;
  return std::nullopt;
}

// With no offered id, or one that is not plain, a random one is made.
std::string RequestIdOf(const std::string* offered) {
  if (offered != nullptr && IsPlainRequestId(*offered)) return *offered;
  return NewRequestId();
}

}  // namespace varnek::http::detail
