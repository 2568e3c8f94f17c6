/*
 * Converts bytes to and from line-broken Base64 using lookup tables built at compile time. The
 * encoder first computes the exact output size, then writes whole 57-byte lines joined by CR LF
 * and pads the last partial group with '='. The decoder maps each input byte through one table
 * that also marks blanks, padding and invalid bytes. It takes a fast path of four valid characters
 * at a time and falls back to one character at a time around line breaks and at the end.
 */
#include "common/Base64.h"

#include <array>
#include <cstdint>
#include <utility>

namespace varnek {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineChars = 76;
constexpr size_t kLineBytes = kLineChars / 4 * 3;  // 57

// Two output characters for every 12-bit value: halves the lookups of the encoder's inner loop.
struct PairTable {
  std::array<char, 4096 * 2> chars{};
  constexpr PairTable() {
    for (int v = 0; v < 4096; ++v) {
      chars[v * 2] = kAlphabet[v >> 6];
      chars[v * 2 + 1] = kAlphabet[v & 63];
    }
  }
};
constexpr PairTable kPairs;

// The markers are all above 63, so a single comparison with 64 separates data sextets from
// everything else.
constexpr uint8_t kSkip = 0x40, kPad = 0x41, kBad = 0xFF;

struct DecodeTable {
  std::array<uint8_t, 256> v{};
  constexpr DecodeTable() {
    for (auto& x : v) x = kBad;
    for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
    v['\r'] = v['\n'] = v[' '] = v['\t'] = kSkip;
    v['='] = kPad;
  }
};
constexpr DecodeTable kDecode;

// Each three bytes form a 24-bit value, and its top and bottom 12 bits each index a pair of
// characters in kPairs.
inline char* EncodeTriples(const unsigned char* in, size_t triples, char* out) {
  for (size_t i = 0; i < triples; ++i, in += 3, out += 4) {
    const uint32_t v = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
    const char* hi = &kPairs.chars[(v >> 12) * 2];
    const char* lo = &kPairs.chars[(v & 0xFFF) * 2];
    out[0] = hi[0];
    out[1] = hi[1];
    out[2] = lo[0];
    out[3] = lo[1];
  }
  return out;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  const size_t n = bytes.size();
  if (n == 0) return {};
  const size_t chars = (n + 2) / 3 * 4;
  const size_t lines = (chars + kLineChars - 1) / kLineChars;
  // For n = 100, 34 groups give 136 characters on 2 lines, so one CR LF is added and the string
  // has 138 characters.
  std::string out(chars + 2 * (lines - 1), '\0');

  auto in = reinterpret_cast<const unsigned char*>(bytes.data());
  char* o = out.data();
  size_t left = n;
  // The comparison is strict so that a last full line of exactly 57 bytes goes through the code
  // below and no CR LF follows it.
  while (left > kLineBytes) {
    o = EncodeTriples(in, kLineBytes / 3, o);
    *o++ = '\r';
    *o++ = '\n';
    in += kLineBytes;
    left -= kLineBytes;
  }
  o = EncodeTriples(in, left / 3, o);
  in += left / 3 * 3;
  left %= 3;
  if (left > 0) {
    // One or two leftover bytes are shifted to the top of a 24-bit value. Only the sextets they
    // cover are written, and the rest become '='.
    const uint32_t v = (uint32_t{in[0]} << 16) | (left == 2 ? uint32_t{in[1]} << 8 : 0);
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    o[3] = '=';
  }
  return out;
}

size_t Base64DecodedSizeAtMost(std::string_view text) {
  size_t sextets = 0;
  // Blanks, padding and invalid bytes are not counted. For "QQ==", two sextets give 12 bits, which
  // is 1 byte.
  for (unsigned char c : text) sextets += kDecode.v[c] < 64 ? 1 : 0;
  return sextets * 6 / 8;
}

bool Base64Decode(std::string_view text, std::string& out) {
  out.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  std::string buf(text.size() / 4 * 3 + 3, '\0');
  auto* o = reinterpret_cast<unsigned char*>(buf.data());

  uint32_t quad = 0;  // sextets collected so far, left-aligned as they arrive
  int count = 0;
  while (p < end) {
    // Whole groups of four at a quad boundary: the common case of a line's body.
    if (count == 0) {
      while (end - p >= 4) {
        const uint32_t a = kDecode.v[p[0]], b = kDecode.v[p[1]], c = kDecode.v[p[2]], d = kDecode.v[p[3]];
        // A marker or invalid byte among the four has a value of 64 or more, so the group is left
        // to the per-character path.
        if ((a | b | c | d) >= 64) break;
        const uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        o[0] = static_cast<unsigned char>(v >> 16);
        o[1] = static_cast<unsigned char>(v >> 8);
        o[2] = static_cast<unsigned char>(v);
        o += 3;
        p += 4;
      }
      if (p == end) break;
    }
    const uint8_t v = kDecode.v[*p++];
    if (v < 64) {
      quad = (quad << 6) | v;
      if (++count == 4) {
        o[0] = static_cast<unsigned char>(quad >> 16);
        o[1] = static_cast<unsigned char>(quad >> 8);
        o[2] = static_cast<unsigned char>(quad);
        o += 3;
        quad = 0;
        count = 0;
      }
    } else if (v == kSkip) {
      continue;
    } else if (v == kPad) {
      // Padding closes the data: only more '=' (up to the group's end) and blanks may follow.
      if (count < 2) return false;
      int pads = 1;
      for (; p < end; ++p) {
        const uint8_t t = kDecode.v[*p];
        if (t == kPad)
          ++pads;
        else if (t != kSkip)
          return false;
      }
      if (count + pads > 4) return false;
      break;
    } else {
      return false;
    }
  }
  // A single leftover sextet holds only six bits, less than a byte.
  if (count == 1) return false;
  // Two sextets hold 12 bits and give their top eight as one byte. Three sextets hold 18 bits and
  // give two bytes, dropping the low two bits.
  if (count == 2) {
    *o++ = static_cast<unsigned char>(quad >> 4);
  } else if (count == 3) {
    *o++ = static_cast<unsigned char>(quad >> 10);
    *o++ = static_cast<unsigned char>(quad >> 2);
  }
  buf.resize(static_cast<size_t>(o - reinterpret_cast<unsigned char*>(buf.data())));
  out = std::move(buf);
  return true;
}

}  // namespace varnek
