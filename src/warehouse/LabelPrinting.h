#pragma once
// What goods-in and order labels share to print a label: the user's folder of templates, the template of a
// label, and the print itself.
#include <string>

#include "host/http/Client.h"
#include "settings/RequestUser.h"
#include "warehouse/PrintService.h"
#include "warehouse/ZplLabel.h"

namespace varnek::warehouse {

// Company parameter (TABX) holding the print service's address.
inline constexpr const char* kPrintServiceUrlSetting = "DocF_ZelvoQimPrint_URL";
// Prefixes of the configuration failures, as the app shows them.
inline constexpr const char* kPrintConfigFailed = "Configurazione di stampa incompleta o errata:\r\n";

// The "report" folder under the user's "Directory bin" parameter, with a trailing delimiter. Fails when the
// parameter is empty or its folder does not exist.
std::string ReportFolder(settings::RequestUser& user);

// The full name of a template in the folder; fails with "Report di stampa %s non trovato".
std::string ExistingTemplate(const std::string& report_folder, const std::string& template_name);

// Checks the configuration before any work; a failure is raised with kPrintConfigFailed in front.
void ValidatePrintConfig(const PrintServiceConfig& config);

// Fills the template with the label's values and prints it (the configuration validated); a failure is raised
// with `print_failed` in front of the service's reason.
void PrintLabel(http::Client& client, const PrintServiceConfig& config, const std::string& template_file,
                const ZplLabel& label, const char* print_failed);

}  // namespace varnek::warehouse
