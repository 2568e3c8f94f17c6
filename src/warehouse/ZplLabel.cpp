/*
 * Builds goods-in labels from ZPL templates and fills them. The label builders pair a template
 * file name with placeholder values, and the date and price formatters give those values a form
 * that does not depend on the locale. TemplateText first turns a template file into UTF-8.
 * FillZplTemplate then walks it once, replacing each placeholder with a value flattened to one
 * line and escaped according to the ^FH state of the field it lands in.
 */
#include "warehouse/ZplLabel.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

#include "common/TextUtils.h"

namespace varnek::warehouse {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// Encodes one code point as one to four bytes chosen by its range, e.g. U+00E9 gives 0xC3 0xA9.
// Its only caller passes no lone surrogates, because Utf16ToUtf8 replaces them first.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// UTF-16 without its mark; a lone surrogate or an odd last byte becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool big_endian) {
  auto unit = [&](size_t i) -> char16_t {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char16_t>(big_endian ? (a << 8) | b : (b << 8) | a);
  };
  std::string out;
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char16_t first = unit(i);
    // A high surrogate is joined to the next unit only when a whole unit follows it. E.g. the
    // little-endian bytes 3D D8 00 DE give 0xD83D and 0xDE00, which combine to U+1F600.
    if (first >= 0xD800 && first <= 0xDBFF && i + 3 < bytes.size()) {
      const char16_t second = unit(i + 2);
      if (second >= 0xDC00 && second <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((char32_t(first) - 0xD800) << 10) + (char32_t(second) - 0xDC00));
        i += 2;
        continue;
      }
    }
    AppendUtf8(out, first >= 0xD800 && first <= 0xDFFF ? U'\uFFFD' : char32_t(first));
  }
  // The loop leaves i short of the end only when a single byte remains.
  if (i < bytes.size()) AppendUtf8(out, U'\uFFFD');
  return out;
}

// The ZPL field-hex indicator that applies at `position` of the template: the character given to ^FH in the
// field (since the last ^FS) holding that position, '_' when ^FH names none, 0 when the field has no ^FH.
char FieldHexIndicator(std::string_view template_text, const std::string& upper_template, size_t position) {
  if (position < 3) return 0;
  // The last ^FS ending before the placeholder closes the previous field, so the current field
  // starts right after it, or at the template's start. Both searches use the upper-cased copy, so
  // ^fs and ^fh count too.
  const size_t field_end = upper_template.rfind("^FS", position - 3);
  const size_t field_start = field_end == std::string::npos ? 0 : field_end + 3;
  const size_t hex = upper_template.rfind("^FH", position - 3);
  if (hex == std::string::npos || hex < field_start) return 0;
  // An indicator right after ^FH is used unless the placeholder starts there or it is ^, ~, a
  // space or a control character; in those cases ZPL's default '_' applies. E.g. "^FH\^FD<X>"
  // yields '\', and "^FH^FD<X>" yields '_'.
  const char named = hex + 3 < position ? template_text[hex + 3] : '^';
  const bool names_one = named != '^' && named != '~' && static_cast<unsigned char>(named) > ' ';
  return names_one ? named : '_';
}

// A value as it may stand in the template: one line, no command character left active.
std::string ZplSafeValue(std::string_view value, char hex_indicator) {
  const std::string one_line = ReplaceLineEnds(value, " ", false);
  std::string out;
  out.reserve(one_line.size());
  for (char c : one_line) {
    // Under indicator '_', the value "a^b_c" becomes "a_5Eb_5Fc". With no ^FH in the field it
    // becomes "a b_c".
    const bool command = c == '^' || c == '~';
    if (hex_indicator != 0 && (command || c == hex_indicator))
      out += fmt::format("{}{:02X}", hex_indicator, static_cast<unsigned char>(c));
    else
      out += command ? ' ' : c;
  }
  return out;
}

// Ten-thousandths of a value, the precision of the management system's prices.
int64_t TenThousandths(double value) { return std::llround(value * 10000.0); }

}  // namespace

ZplLabel DeliveryNoteLabel(const std::string& series_code, const std::string& number, DateTime date,
                           const std::string& supplier_code, const std::string& supplier_name) {
  return {kDeliveryNoteTemplate,
          {{"<SERDOC>", series_code},
           {"<NUMDOC>", number},
           {"<DATADOC>", LabelDate(date)},
           {"<CODCLIFOR>", supplier_code},
           {"<RAGSOCCLIFOR>", supplier_name}}};
}

ZplLabel PackageLabel(const std::string& package_code) {
  return {kPackageTemplate, {{"<CODICECOLPAL>", package_code}}};
}

std::string LabelDate(DateTime value) {
  if (value.IsZero()) return {};
  int year, month, day, hour, minute, second, millisecond;
  value.ToParts(year, month, day, hour, minute, second, millisecond);
  return fmt::format("{:02}/{:02}/{:04}", day, month, year);
}

std::string LabelPrice(double value) {
  const int64_t units = TenThousandths(value);
  // Rounds ten-thousandths to cents half away from zero. 1234567.891 gives 12345678910, then
  // 123456789. -0.004 gives -40, then 0, which is the empty text. -0.005 gives -1, printed
  // "-0,01".
  const int64_t cents = (units >= 0 ? units + 50 : units - 50) / 100;
  if (cents == 0) return {};
  const uint64_t magnitude = cents < 0 ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  const std::string whole = std::to_string(magnitude / 100);
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A dot goes before each digit whose count of remaining digits is a multiple of three.
    // "1234567" has 7 digits, so dots fall before the second and fifth, giving "1.234.567".
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += '.';
    grouped += whole[i];
  }
  return fmt::format("{}{},{:02}", cents < 0 ? "-" : "", grouped, magnitude % 100);
}

std::string FillZplTemplate(std::string_view template_text, const std::vector<LabelVariable>& variables) {
  const std::string upper = UpperAscii(template_text);
  std::string out;
  out.reserve(template_text.size());
  size_t i = 0;
  while (i < template_text.size()) {
    const LabelVariable* match = nullptr;
    // At each position the first variable in list order whose placeholder matches wins, so of two
    // placeholders sharing a prefix the earlier one is used. Empty placeholders are skipped
    // because they would match everywhere.
    for (const LabelVariable& variable : variables) {
      if (!variable.placeholder.empty() &&
          template_text.substr(i, variable.placeholder.size()) == variable.placeholder) {
        match = &variable;
        break;
      }
    }
    if (match == nullptr) {
      out += template_text[i++];
      continue;
    }
    out += ZplSafeValue(match->value, FieldHexIndicator(template_text, upper, i));
    i += match->placeholder.size();
  }
  return out;
}

std::string TemplateText(std::string_view file_bytes) {
  if (file_bytes.starts_with(kUtf8Bom)) return ToValidUtf8(file_bytes.substr(kUtf8Bom.size()));
  if (file_bytes.starts_with(kUtf16LeBom)) return Utf16ToUtf8(file_bytes.substr(2), false);
  if (file_bytes.starts_with(kUtf16BeBom)) return Utf16ToUtf8(file_bytes.substr(2), true);
  return Cp1252ToUtf8(file_bytes);
}

}  // namespace varnek::warehouse
