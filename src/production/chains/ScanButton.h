#pragma once
// The button an operator scans under: its control row decides the data rule of his readings.
#include <optional>
#include <string>

#include "request/ArchiveWork.h"
#include "request/ButtonConfig.h"
#include "request/DataRule.h"

namespace varnek::production {

struct ScanButton {
  std::optional<request::ButtonConfig> config;  // none when the request names no button

  // The button's data rule; the default rule without a button.
  request::DataRule Rule() const { return config ? config->Rule() : request::DataRule::kDefault; }
};

// The button's control row in the user's situation, read in the work's transaction; none for an empty code. Fails
// when the row is missing and, under the chain-of-three rule, when the button does not name the tables and fields
// its readings are looked up in.
ScanButton LoadScanButton(request::ArchiveWork& work, const std::string& button_code);

}  // namespace varnek::production
