#pragma once
// How an operator's chains are matched and filled, from the user's parameters (read again by every request).
#include <string>
#include <string_view>

namespace varnek::settings {
class RequestUser;
}

namespace varnek::production {

// How readings find the chain they belong to: by operator (the operator is DATO1 of every chain, filled in by
// the server), or by operator and the scanned DATO1.
enum class ChainCorrelation { kByUser, kByReading1 };
// Standard: a confirmed chain closes the operator's matching open chain. Extra: every confirmed chain opens, and
// several may be open at once.
enum class DataMode { kStandard, kExtra };

// The per-user parameters of production data input.
inline constexpr const char* kCorrelationParameter = "qimcorrelazionecatene";
inline constexpr const char* kModeParameter = "qimdatamodo";
inline constexpr const char* kDefaultReading2Parameter = "qimdato2default";
inline constexpr const char* kShowAllParameter = "MostraTutto";

// Stored texts: exact, case-sensitive; anything else is the default.
std::string_view ToText(ChainCorrelation value);
std::string_view ToText(DataMode value);
ChainCorrelation ChainCorrelationFromText(std::string_view text);
DataMode DataModeFromText(std::string_view text);

// The operator's chain settings, read on every request.
struct ChainSettings {
  ChainCorrelation correlation = ChainCorrelation::kByUser;
  DataMode mode = DataMode::kStandard;
  std::string default_reading2;  // added by the server to every new chain; empty for none
  bool show_all = false;

  static ChainSettings Read(settings::RequestUser& user);

  // The chain lists, closing and reopening work on chains correlated by user only.
  void RequireCorrelationByUser() const;
};

}  // namespace varnek::production
