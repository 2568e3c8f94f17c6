#pragma once
// Article labels: one template per label model, all filled from the same thirty values; which of them a model
// shows depends on its family (the rest print empty).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "warehouse/ZplLabel.h"

namespace varnek::warehouse {

// What an article label shows beyond the codes and the description: the document (order number and date), the
// master file (descriptions in pieces, classifications, prices), or both.
enum class ArticleLabelFamily { kDocument, kMasterFile, kBoth };

struct ArticleLabelModel {
  const char* template_name;
  ArticleLabelFamily family;

  bool ShowsDocument() const { return family != ArticleLabelFamily::kMasterFile; }
  bool ShowsMasterFile() const { return family != ArticleLabelFamily::kDocument; }
};

// The model the app asks for (0-4) for an article code of that length (short: under 14 characters); nothing for
// any other number.
std::optional<ArticleLabelModel> ChooseArticleLabelModel(int model_number, std::string_view article_code);

// The values of an article label, in the order the templates are filled.
struct ArticleLabel {
  std::string code, code2, code3, extension, description, print_date, qfc, customer_order_reference, delivery_date, lot,
      document_number, document_date, supplier_code, description1a, description1b, description_wrap1, description_wrap2,
      description2, description2a, description2b, classification1, classification2, classification3, classification4,
      classification5, classification6, price, price115;

  // Descrizione1A/1B, the two wrapped lines, Descrizione2 and 2A/2B from the two descriptions.
  void SetDescriptions(const std::string& first, const std::string& second);
  // The sale price and the price with 15% added, rounded to the nearest half; a price of 0 prints empty.
  void SetPrices(double sale_price);

  ZplLabel ToZpl(const char* template_name) const;
};

// The text cut after `count` characters: the first part and the rest.
std::pair<std::string, std::string> SplitAtCharacter(std::string_view text, size_t count);
// The text wrapped at spaces into lines of at most `width` characters (a longer word stays whole on its own line).
std::vector<std::string> WrapWords(std::string_view text, size_t width);
// price * 1.15, rounded to the nearest 0.5 (half away from zero).
double PriceWithMarkup(double price);

}  // namespace varnek::warehouse
