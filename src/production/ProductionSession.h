#pragma once
// The set-up shared by the production data routes: the request's user with the operator's chain settings, the
// company archive, the request's transaction and the button the operator scans under.
#include <string>

#include "production/ScanLog.h"
#include "request/ButtonConfig.h"
#include "request/DataRule.h"
#include "request/RequestSetup.h"
#include "settings/Environment.h"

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
};

// The chain length of a data rule: the position of the reading that completes a chain.
int ChainLength(request::DataRule rule);

class ProductionSession {
 public:
  ProductionSession(const settings::Environment& environment, int user_id, std::string company);

  // The request names a user and a company: "Bad request: ..." otherwise.
  void ValidateRequest() const;
  // The user and the operator's chain settings.
  void ConnectUser();
  void ConnectArchive();
  // The button the operator works under, read in the request's transaction; none for an empty code. Under the
  // chain-of-three rule the button must name the tables and fields its readings are looked up in.
  void LoadButton(const std::string& button_code);
  // The chain lists, closing and reopening work on chains correlated by user only.
  void RequireCorrelationByUser() const;

  request::RequestSetup& setup() { return setup_; }
  settings::RequestUser& user() { return setup_.user(); }
  db::Transaction& transaction() { return setup_.transaction(); }
  const ChainSettings& chain_settings() const { return chain_settings_; }
  const request::ButtonConfig& button() const { return button_; }
  // The loaded button's data rule; the default rule without a button.
  request::DataRule Rule() const { return button_loaded_ ? button_.Rule() : request::DataRule::kDefault; }
  // INFO2 of the user as an integer, 1 when it is not a number; asked once per request.
  int SituationCode();

 private:
  void RequireDataTable(const std::string& table, const std::string& field, int number);

  request::RequestSetup setup_;
  ChainSettings chain_settings_;
  request::ButtonConfig button_;
  bool button_loaded_ = false;
  int situation_code_ = 0;
};

}  // namespace varnek::production
