/*
 * Byte-level text helpers for UTF-8 and Windows-1252: case folding, comparison, trimming,
 * replacing, cutting by characters, integer parsing and conversion between the two encodings.
 * DecodeUtf8 is the one strict decoder that validity checks, character counting, upper-casing and
 * transcoding build on. Each of these takes a byte that starts no valid sequence as a character of
 * its own instead of failing. AppendUtf8 is the matching encoder.
 */
#include "common/TextUtils.h"

#include <cstdint>

namespace varnek {

namespace {

// ASCII only: bytes of multibyte UTF-8 characters never fall in a-z or A-Z, so they pass through
// unchanged.
char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Code points of the Windows-1252 bytes 0x80-0x9F; the undefined ones keep their Latin-1 value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Shortest form of the code point; for U+00E9: 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) =
// 0xA9.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at text[pos]; on success sets cp and the sequence length.
bool DecodeUtf8(std::string_view text, size_t pos, uint32_t& cp, size_t& len) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) {
    cp = b0;
    len = 1;
    return true;
  }
  uint32_t min;
  // Lead bytes 0xC0, 0xC1 and 0xF5-0xFF are refused at once: they can start only overlong or
  // out-of-range forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return false;
  }
  // A sequence cut short by the end of the text is malformed; nothing past the end is read.
  if (pos + len > text.size()) return false;
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The minimum rejects overlong 3- and 4-byte forms, e.g. E0 80 80 decodes to 0, under 0x800;
  // surrogates and values past U+10FFFF fail too.
  return cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// The upper-case code point of a lower-case letter of Windows-1252; any other code point unchanged.
uint32_t UpperCodePoint(uint32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 'a' + 'A';
  // Latin-1 small letters lie 0x20 above their capitals: é 0xE9 becomes É 0xC9.
  if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;  // à-þ, not ÷
  switch (cp) {
    case 0xFF:  // ÿ
      return 0x178;
    case 0x153:  // œ
      return 0x152;
    case 0x161:  // š
      return 0x160;
    case 0x17E:  // ž
      return 0x17D;
    default:
      return cp;
  }
}

// Length of the character starting at text[pos]: its UTF-8 sequence, or 1 for a byte that starts none.
size_t CharacterLength(std::string_view text, size_t pos) {
  uint32_t cp;
  size_t len;
  // A stray byte counts as one character, so callers always advance on bad input.
  return DecodeUtf8(text, pos, cp, len) ? len : 1;
}

// Byte offset just after the first `count` characters.
size_t OffsetAfter(std::string_view text, size_t count) {
  size_t pos = 0;
  // Stops at the end of the text even when count is larger, so the offset never passes the size.
  for (size_t i = 0; i < count && pos < text.size(); ++i) pos += CharacterLength(text, pos);
  return pos;
}

}  // namespace

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  // An empty pattern would match at every position without advancing, so the text comes back
  // unchanged.
  if (from.empty()) return std::string(text);
  out.reserve(text.size());
  size_t start = 0;
  // Searching resumes after the match, so inserted text is never rescanned: ReplaceAll("aaa",
  // "aa", "a") gives "aa".
  for (size_t hit; (hit = text.find(from, start)) != std::string_view::npos; start = hit + from.size()) {
    out.append(text.substr(start, hit - start));
    out.append(to);
  }
  out.append(text.substr(start));
  return out;
}

std::string ReplaceQuotes(std::string_view text, std::string_view replacement) {
  return ReplaceAll(text, "'", replacement);
}

std::string ReplaceLineEnds(std::string_view text, std::string_view replacement, bool drop_trailing_line_end) {
  if (drop_trailing_line_end) {
    // Only one line end is dropped: "x\n\n" keeps one LF, which is then replaced.
    if (text.ends_with("\r\n"))
      text.remove_suffix(2);
    else if (text.ends_with('\r') || text.ends_with('\n'))
      text.remove_suffix(1);
  }
  // Three separate passes on purpose: a replacement that itself holds CR or LF is replaced again later.
  std::string out = ReplaceAll(text, "\r\n", replacement);
  out = ReplaceAll(out, "\r", replacement);
  return ReplaceAll(out, "\n", replacement);
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperChar(c);
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerChar(c);
  return out;
}

std::string UpperText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    uint32_t cp;
    size_t len;
    if (DecodeUtf8(text, pos, cp, len)) {
      AppendUtf8(out, UpperCodePoint(cp));
    } else {
      // A byte that starts no valid sequence is copied as it is, so a lone Windows-1252 letter
      // byte is not upper-cased.
      len = 1;
      out += text[pos];
    }
    pos += len;
  }
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  // Only ASCII letters fold; other bytes must match exactly, so UTF-8 "é" and "É" differ.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

bool StartsWithText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

std::string Abbreviated(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  size_t end = 0;
  // Advances by whole characters while the next one still ends within max_bytes: for "aé" (61 C3
  // A9) and max 2 it stops after "a", giving "a...", which is three bytes longer than max_bytes.
  for (size_t next; end < text.size() && (next = end + CharacterLength(text, end)) <= max_bytes;) end = next;
  return std::string(text.substr(0, end)) + "...";
}

std::string_view FirstCharacters(std::string_view text, size_t count) {
  if (text.size() <= count) return text;  // no more characters than bytes: nothing to cut
  return text.substr(0, OffsetAfter(text, count));
}

std::string_view WithoutFirstCharacters(std::string_view text, size_t count) {
  // OffsetAfter never passes the size, so substr returns an empty view instead of throwing.
  return text.substr(OffsetAfter(text, count));
}

std::string_view TrimView(std::string_view text) {
  // The unsigned casts keep bytes of 0x80 and above, negative as signed char, from being taken for
  // blanks.
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

bool TryStrToInt(std::string_view text, int& value) {
  // Only spaces are skipped; a tab, or any trailing blank, makes the text malformed.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true, ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true, i += 2;
  }
  // Nothing left after the sign or prefix is malformed: "", "-", "$" and "0x" all fail.
  if (i == text.size()) return false;
  uint64_t acc = 0;
  // Checked after every digit, so the accumulator never overflows; the negative limit admits
  // -2147483648, one beyond the positive limit.
  const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  for (; i < text.size(); ++i) {
    const char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (hex && c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return false;
    acc = acc * (hex ? 16 : 10) + digit;
    if (acc > limit) return false;
  }
  // Two's complement wrap: hex patterns above 7FFFFFFF and the negated magnitude both land in int range.
  const auto bits = static_cast<uint32_t>(negative ? (0 - acc) : acc);
  // "$FFFFFFFF" gives bits 0xFFFFFFFF, read as -1; "-5" wraps to 0xFFFFFFFB, read as -5.
  value = static_cast<int>(static_cast<int32_t>(bits));
  return true;
}

int StrToIntDef(std::string_view text, int default_value) {
  int value;
  return TryStrToInt(text, value) ? value : default_value;
}

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    // Skip ASCII runs quickly: most texts are plain.
    while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
    if (i == n) break;
    uint32_t cp;
    size_t len;
    // A non-ASCII byte must begin a complete valid sequence; one failure rejects the whole text.
    if (!DecodeUtf8(bytes, i, cp, len)) return false;
    i += len;
  }
  return true;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80)
      out += ch;
    else if (b < 0xA0)
      AppendUtf8(out, kCp1252High[b - 0x80]);
    else
      AppendUtf8(out, b);
  }
  return out;
}

std::string ToValidUtf8(std::string_view bytes) {
  // Pure ASCII counts as valid, and valid UTF-8 is kept even if the bytes were meant as
  // Windows-1252.
  return IsValidUtf8(bytes) ? std::string(bytes) : Cp1252ToUtf8(bytes);
}

std::string Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp;
    size_t len;
    // A malformed byte becomes one '?', and decoding resumes at the next byte.
    if (!DecodeUtf8(text, i, cp, len)) {
      out += '?';
      ++i;
      continue;
    }
    i += len;
    char mapped = '?';
    // Code points U+0080-U+009F are left to the table search: only the five kept as themselves map
    // back, and the others become '?'.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      mapped = static_cast<char>(cp);
    } else {
      for (int k = 0; k < 32; ++k)
        if (kCp1252High[k] == cp) {
          mapped = static_cast<char>(0x80 + k);
          break;
        }
    }
    out += mapped;
  }
  return out;
}

// "&" is escaped like the others, so a text already holding "&amp;" comes out as "&amp;amp;".
std::string HtmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace varnek
