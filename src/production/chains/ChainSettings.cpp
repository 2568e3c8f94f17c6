/*
 * Converts the chain correlation and data mode to and from their stored parameter texts, builds an
 * operator's ChainSettings from his user parameters, and turns a correlation other than by user
 * into an OperationError.
 */
#include "production/chains/ChainSettings.h"

#include <fmt/printf.h>

#include <array>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/Record.h"
#include "settings/RequestUser.h"

namespace varnek::production {

namespace {

// Each text sits at its enumerator's position: "user" with kByUser, "dato1" with kByReading1;
// kModeTexts follows the same order.
constexpr std::array<std::string_view, 2> kCorrelationTexts = {"user", "dato1"};
constexpr std::array<std::string_view, 2> kModeTexts = {"standard", "extra"};
constexpr const char* kCorrelationRefused =
    "La tipologia corrente di correlazione catene non consente l'utilizzo di questa funzione\r\n"
    "(Lo user deve essere configurato con %s=%s)";

}  // namespace

std::string_view ToText(ChainCorrelation value) { return db::ToStored(kCorrelationTexts, value); }
std::string_view ToText(DataMode value) { return db::ToStored(kModeTexts, value); }
ChainCorrelation ChainCorrelationFromText(std::string_view text) {
  return db::FromStored<ChainCorrelation>(kCorrelationTexts, text);
}
DataMode DataModeFromText(std::string_view text) { return db::FromStored<DataMode>(kModeTexts, text); }

ChainSettings ChainSettings::Read(settings::RequestUser& user) {
  ChainSettings result;
  result.correlation = ChainCorrelationFromText(user.Parameter(kCorrelationParameter));
  result.mode = DataModeFromText(user.Parameter(kModeParameter));
  result.default_reading2 = user.Parameter(kDefaultReading2Parameter);
  // show_all is true only when the parameter matches "SI" as SameText compares it; any other text
  // leaves it false.
  result.show_all = SameText(user.Parameter(kShowAllParameter), "SI");
  return result;
}

void ChainSettings::RequireCorrelationByUser() const {
  // The message names the parameter and the text it needs, ending for example "(Lo user deve
  // essere configurato con qimcorrelazionecatene=user)".
  if (correlation != ChainCorrelation::kByUser)
    throw OperationError(
        fmt::sprintf(kCorrelationRefused, kCorrelationParameter, std::string(ToText(ChainCorrelation::kByUser))));
}

}  // namespace varnek::production
