/*
 * Byte-level text helpers for HTTP: case-insensitive comparison, digit and token checks, and
 * OneLine, which drops control bytes and then cuts at a UTF-8 boundary.
 */
#include "host/http/detail/Text.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace varnek::http::detail {
namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool IsUtf8Continuation(unsigned char c) { return (c & 0xc0) == 0x80; }

bool IsTokenChar(unsigned char c) {
  // The c != 0 test is needed because strchr also finds the terminating NUL, which would make a
  // zero byte a token character.
  return std::isalnum(c) || (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

bool IsPlainDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool IsToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar); }

std::string OneLine(std::string_view text, std::size_t max_bytes) {
  std::string line;
  for (unsigned char c : text) {
    if (!IsControl(c)) line.push_back(static_cast<char>(c));
  }
  if (line.size() <= max_bytes) return line;
  // line[cut] is in range because the size exceeds max_bytes. Backing over 10xxxxxx bytes drops a
  // character that straddles the cut as a whole: for example, 61 C3 A9 with max_bytes 2 keeps only
  // 61.
  std::size_t cut = max_bytes;
  while (cut > 0 && IsUtf8Continuation(line[cut])) --cut;
  line.resize(cut);
  return line;
}

}  // namespace varnek::http::detail
