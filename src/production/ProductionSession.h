#pragma once
// The set-up shared by the production data routes: the request's user with the operator's chain settings, the
// company archive, the request's transaction and the button the operator scans under.
#include <string>

#include "archive/ScanLog.h"
#include "production/ChainSettings.h"
#include "request/ButtonConfig.h"
#include "request/DataRule.h"
#include "request/RequestSetup.h"
#include "settings/Environment.h"

namespace varnek::production {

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
