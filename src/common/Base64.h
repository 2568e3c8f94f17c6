#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace varnek {

// Standard alphabet with '=' padding, in lines of 76 characters separated by CR LF (no line break at the end).
std::string Base64Encode(std::string_view bytes);

// Accepts the line-broken form as well as one unbroken run; CR, LF, tabs and blanks are ignored anywhere.
// Padding may be present or left out. Returns false (out left empty) on any other character, on '=' before
// the end, or on a length that cannot come from encoding.
bool Base64Decode(std::string_view text, std::string& out);
// The number of bytes the text decodes to at most, counted without decoding it.
size_t Base64DecodedSizeAtMost(std::string_view text);

}  // namespace varnek
