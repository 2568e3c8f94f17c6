#pragma once
// Labels are printed from ZPL templates (installation files in the user's "report" folder): a label names its
// template and the texts that replace the template's placeholders.
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"

namespace varnek::warehouse {

// One placeholder of a template ("<SERDOC>", matched exactly) and the text put in its place.
struct LabelVariable {
  std::string placeholder;
  std::string value;
};

inline constexpr const char* kDeliveryNoteTemplate = "EticDDTCar.txt";
inline constexpr const char* kPackageTemplate = "EticColPalIn.txt";

struct ZplLabel {
  std::string template_name;  // file name in the report folder
  std::vector<LabelVariable> variables;
};

// The label of an incoming delivery note (the QR label of goods-in).
ZplLabel DeliveryNoteLabel(const std::string& series_code, const std::string& number, DateTime date,
                           const std::string& supplier_code, const std::string& supplier_name);
// The label of one parcel or pallet received.
ZplLabel PackageLabel(const std::string& package_code);

// Label texts are the same on every server, whatever its locale: "dd/mm/yyyy" (zero: empty).
std::string LabelDate(DateTime value);
// "1.234.567,89": dot thousands, comma and two decimals, rounded half away from zero; 0 gives the empty text.
std::string LabelPrice(double value);

// The template with every placeholder replaced by its value. One pass over the template: a value is never
// searched for placeholders itself. In a value, each CR LF, CR and LF becomes one space, and ZPL's command
// characters (^ and ~) are made harmless: written as hex escapes in a field that enables them (^FH, with its
// indicator character, itself escaped too), replaced by a space anywhere else.
std::string FillZplTemplate(std::string_view template_text, const std::vector<LabelVariable>& variables);

// A template file's text in UTF-8: a byte-order mark selects UTF-8 or UTF-16 (LE or BE); without one the file is
// read as Windows-1252, the code page of the management system's installations.
std::string TemplateText(std::string_view file_bytes);

}  // namespace varnek::warehouse
