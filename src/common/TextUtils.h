#pragma once
#include <string>
#include <string_view>

namespace varnek {

// True when the text is non-empty and every character is 0-9.
bool IsDigits(std::string_view text);

// Every single quote replaced by `replacement` (for SQL literals: "''").
std::string ReplaceQuotes(std::string_view text, std::string_view replacement);

// Optionally drops one trailing CR LF, CR or LF first; then replaces every CR LF, then every remaining CR,
// then every remaining LF by `replacement` (three passes, in this order).
std::string ReplaceLineEnds(std::string_view text, std::string_view replacement, bool drop_trailing_line_end);

// Every occurrence of `from` (non-empty) replaced by `to`, left to right, without rescanning the output.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
// The text with & < > " written as HTML entities.
std::string HtmlEscaped(std::string_view text);

// ASCII case folding only: bytes outside A-Z / a-z are left alone.
std::string UpperAscii(std::string_view text);
// Upper case as the archive's engine makes it in its Windows-1252 texts: ASCII letters and the accented letters
// of that character set (à -> À, ÿ -> Ÿ, œ -> Œ, š -> Š, ž -> Ž); anything else is left alone.
std::string UpperText(std::string_view text);
std::string LowerAscii(std::string_view text);
bool SameText(std::string_view a, std::string_view b);
bool StartsWithText(std::string_view text, std::string_view prefix);

// Removes leading and trailing characters up to and including the blank (control characters too).
std::string Trim(std::string_view text);
std::string_view TrimView(std::string_view text);

// The text when it has at most `max_bytes` bytes, else as many of its first bytes as end on a whole character,
// at most `max_bytes`, followed by "...": for texts that may hold what a client sent (messages, log lines).
std::string Abbreviated(std::string_view text, size_t max_bytes);

// Widths of texts count characters, never bytes: a UTF-8 sequence is one character, and so is a byte that starts
// no valid sequence (a cp1252 byte of an older archive).
// The first `count` characters of the text (all of it when it is shorter).
std::string_view FirstCharacters(std::string_view text, size_t count);
// The text without its first `count` characters (empty when it is shorter).
std::string_view WithoutFirstCharacters(std::string_view text, size_t count);

// Integer conversion with the management system's rules: optional leading blanks, optional sign, then decimal
// digits or a hexadecimal number after "$" or "0x"; nothing may follow. Out of range or malformed -> default.
// Hexadecimal values up to FFFFFFFF are taken as 32-bit patterns ("$FFFFFFFF" is -1).
int StrToIntDef(std::string_view text, int default_value);
bool TryStrToInt(std::string_view text, int& value);

// UTF-8 validity (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
// Windows-1252 bytes to UTF-8. The five bytes without a character (81 8D 8F 90 9D) keep their Latin-1 code point.
std::string Cp1252ToUtf8(std::string_view bytes);
// Text that is valid UTF-8 comes back unchanged; anything else is taken as Windows-1252 and transcoded.
std::string ToValidUtf8(std::string_view bytes);
// UTF-8 to Windows-1252, '?' for characters cp1252 cannot hold and for malformed sequences.
std::string Utf8ToCp1252(std::string_view text);

}  // namespace varnek
