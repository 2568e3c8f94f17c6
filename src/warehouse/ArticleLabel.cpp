/*
 * Chooses a label template by model number and code length, and prepares the text pieces and
 * prices that an ArticleLabel puts into its template's placeholders. Character counts treat text
 * as UTF-8 and count only lead bytes, so splitting and wrapping never cut a multi-byte character.
 * SetDescriptions derives the split and wrapped fields from the two descriptions, SetPrices fills
 * the plain and marked-up prices, and ToZpl pairs each placeholder with its field.
 */
#include "warehouse/ArticleLabel.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <tuple>

namespace varnek::warehouse {

namespace {

constexpr size_t kShortCodeLength = 14;
// Descriptions are cut into 25-character halves for the A/B placeholders and wrapped at 20
// characters for the two TRUNC lines.
constexpr size_t kDescriptionPart = 25;
constexpr size_t kWrapWidth = 20;

using Family = ArticleLabelFamily;

// Per model number: the template for a short code and for a long one.
constexpr std::array<std::array<ArticleLabelModel, 2>, 5> kModels = {{
    {{{"StEticArt13.txt", Family::kMasterFile}, {"StEticArt20.txt", Family::kMasterFile}}},
    {{{"StEtic2DArt13.txt", Family::kDocument}, {"StEtic2DArt20.txt", Family::kDocument}}},
    {{{"StEtic3DArt.txt", Family::kDocument}, {"StEtic3DArt.txt", Family::kDocument}}},
    {{{"StEticArtSmall13.txt", Family::kMasterFile}, {"StEticArtSmall20.txt", Family::kMasterFile}}},
    {{{"StEticArtCustom1.txt", Family::kBoth}, {"StEticArtCustom1.txt", Family::kBoth}}},
}};

// A UTF-8 continuation byte has the form 10xxxxxx; the 0xC0 mask keeps the top two bits for the
// comparison.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  // Counts code points by skipping continuation bytes: "città" is 6 bytes but 5 characters.
  for (char c : text) count += IsContinuation(c) ? 0 : 1;
  return count;
}

}  // namespace

std::optional<ArticleLabelModel> ChooseArticleLabelModel(int model_number, std::string_view article_code) {
  if (model_number < 0 || model_number >= static_cast<int>(kModels.size())) return std::nullopt;
  // A 13-character code picks the first template of the pair, a 14-character code the second.
  const bool short_code = CharacterCount(article_code) < kShortCodeLength;
  return kModels[static_cast<size_t>(model_number)][short_code ? 0 : 1];
}

std::pair<std::string, std::string> SplitAtCharacter(std::string_view text, size_t count) {
  size_t at = 0;
  // The loop stops at the lead byte of character number `count`, so continuation bytes stay with
  // their character. For count 2 on "abc" it breaks at index 2, giving "ab" and "c". With `count`
  // or fewer characters, `at` reaches the end and the rest is empty.
  for (size_t seen = 0; at < text.size(); ++at) {
    if (IsContinuation(text[at])) continue;
    if (seen++ == count) break;
  }
  return {std::string(text.substr(0, at)), std::string(text.substr(at))};
}

std::vector<std::string> WrapWords(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    // Steps past the space. Leading or repeated spaces yield empty words that are dropped, so
    // lines never hold double spaces.
    start = end + 1;
    if (word.empty()) continue;
    // A word joins the last line only if line, space and word fit in width. With width 20, a
    // 12-character line and a 7-character word make 20 and join; an 8-character word starts a new
    // line.
    if (!lines.empty() && CharacterCount(lines.back()) + 1 + CharacterCount(word) <= width)
      lines.back().append(" ").append(word);
    else
      lines.emplace_back(word);
  }
  return lines;
}

double PriceWithMarkup(double price) {
  // In ten-thousandths, the precision of stored prices, so that 10 * 1.15 is exactly 11.5.
  const int64_t units = std::llround(price * 10000.0);
  // For 10.00 this is 100000 units times 23, which is 2300000. Adding 50000 and dividing by 100000
  // gives 23 halves, returned as 11.5.
  const int64_t doubled = units * 23;  // price * 1.15 * 2, in units of 1/100000
  // Adding or subtracting half the divisor before the truncating division rounds half away from
  // zero.
  const int64_t halves = (doubled >= 0 ? doubled + 50000 : doubled - 50000) / 100000;
  return static_cast<double>(halves) / 2.0;
}

void ArticleLabel::SetDescriptions(const std::string& first, const std::string& second) {
  std::tie(description1a, description1b) = SplitAtCharacter(first, kDescriptionPart);
  const std::vector<std::string> lines = WrapWords(first, kWrapWidth);
  // With two or more wrapped lines only the first two are kept; later words are dropped.
  if (lines.size() >= 2) {
    description_wrap1 = lines[0];
    description_wrap2 = lines[1];
  } else {
    // A single line, or none, is cut by characters instead. A single 50-character word therefore
    // fills wrap1 with characters 1-20 and wrap2 with characters 21-40.
    const std::string single = lines.empty() ? std::string() : lines.front();
    auto [head, tail] = SplitAtCharacter(single, kWrapWidth);
    description_wrap1 = head;
    description_wrap2 = SplitAtCharacter(tail, kWrapWidth).first;
  }
  description2 = second;
  std::tie(description2a, description2b) = SplitAtCharacter(second, kDescriptionPart);
}

void ArticleLabel::SetPrices(double sale_price) {
  price = LabelPrice(sale_price);
  // The markup is computed from the raw sale price, not from the formatted one.
  price115 = LabelPrice(PriceWithMarkup(sale_price));
}

ZplLabel ArticleLabel::ToZpl(const char* template_name) const {
  return {template_name,
          {{"<CODICE>", code},
           {"<CODICE2>", code2},
           {"<CODICE3>", code3},
           {"<EST>", extension},
           {"<DESCRIZIONE>", description},
           {"<DATAST>", print_date},
           {"<QFC>", qfc},
           {"<RIF_ORD_CLI>", customer_order_reference},
           {"<DATACONSEGNA>", delivery_date},
           {"<LOTTO>", lot},
           {"<NDOC>", document_number},
           {"<DATA>", document_date},
           {"<CODFOR>", supplier_code},
           {"<DESCRIZIONE1A>", description1a},
           {"<DESCRIZIONE1B>", description1b},
           {"<DESCRIZIONETRUNC1>", description_wrap1},
           {"<DESCRIZIONETRUNC2>", description_wrap2},
           {"<DESCRIZIONE2>", description2},
           {"<DESCRIZIONE2A>", description2a},
           {"<DESCRIZIONE2B>", description2b},
           {"<CLASSIFICAZIONE1>", classification1},
           {"<CLASSIFICAZIONE2>", classification2},
           {"<CLASSIFICAZIONE3>", classification3},
           {"<CLASSIFICAZIONE4>", classification4},
           {"<CLASSIFICAZIONE5>", classification5},
           {"<CLASSIFICAZIONE6>", classification6},
           {"<PREZZOVENDITA>", price},
           {"<PREZZOVENDITA115>", price115}}};
}

}  // namespace varnek::warehouse
