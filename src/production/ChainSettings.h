#pragma once
// How an operator's chains are matched, from the user's parameters (read again by every request).
#include <string_view>

namespace varnek::settings {
class RequestUser;
}

namespace varnek::production {

// "qimcorrelazionecatene": "user" (default) matches one open chain per operator; "dato1" matches open chains per
// operator and first reading.
enum class ChainCorrelation { kUser, kReading1 };
// "qimdatamodo": "standard" (default) lets a confirmed chain close the operator's matching open chain; "extra"
// opens every confirmed chain, several at once.
enum class DataMode { kStandard, kExtra };

inline constexpr const char* kCorrelationParameter = "qimcorrelazionecatene";
inline constexpr const char* kDataModeParameter = "qimdatamodo";

// Exact, case-sensitive texts; anything else (the empty text too) is the default.
ChainCorrelation ChainCorrelationFromText(std::string_view text);
DataMode DataModeFromText(std::string_view text);

struct ChainSettings {
  ChainCorrelation correlation = ChainCorrelation::kUser;
  DataMode mode = DataMode::kStandard;

  static ChainSettings Read(settings::RequestUser& user);
};

}  // namespace varnek::production
