/*
 * Turns the user's two chain parameters into a ChainSettings by exact text comparison: "dato1" and
 * "extra" select the alternatives, and any other text gives the defaults.
 */
#include "production/ChainSettings.h"

#include "settings/RequestUser.h"

namespace varnek::production {

ChainCorrelation ChainCorrelationFromText(std::string_view text) {
  return text == "dato1" ? ChainCorrelation::kReading1 : ChainCorrelation::kUser;
}

DataMode DataModeFromText(std::string_view text) { return text == "extra" ? DataMode::kExtra : DataMode::kStandard; }

ChainSettings ChainSettings::Read(settings::RequestUser& user) {
  return {ChainCorrelationFromText(user.Parameter(kCorrelationParameter)),
          DataModeFromText(user.Parameter(kDataModeParameter))};
}

}  // namespace varnek::production
