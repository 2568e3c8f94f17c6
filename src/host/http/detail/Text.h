#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace varnek::http::detail {

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// One or more ASCII digits and nothing else (no sign, no spaces, no list).
bool IsPlainDigits(std::string_view text);

// An HTTP token (the characters a field name or a method may hold).
bool IsToken(std::string_view text);

// The text with CR, LF and every other control character dropped, cut to at most max_bytes without splitting a
// UTF-8 sequence: a reason phrase or a field value carrying a message must stay on its line.
std::string OneLine(std::string_view text, std::size_t max_bytes = std::string::npos);

}  // namespace varnek::http::detail
