/*
 * Locates label templates and prints them. ReportFolder derives the user's report folder from a
 * user parameter, and ExistingTemplate checks that a template file is in it. PrintLabel reads the
 * template, fills in the label's variables and sends the resulting ZPL to the print service. Every
 * failure surfaces as an OperationError with a message for the app.
 */
#include "warehouse/LabelPrinting.h"

#include <fmt/printf.h>

#include <filesystem>

#include "common/Exceptions.h"
#include "common/FileContent.h"
#include "warehouse/Folders.h"

namespace varnek::warehouse {

namespace {

constexpr const char* kBinFolderParameter = "Directory bin";
constexpr const char* kParameterMissing = "Parametro \"%s\" non trovato o non valorizzato nel PardoIni dell'utente";
constexpr const char* kFolderMissing =
    "Il percorso %s non è stato trovato.\r\nControllare il parametro \"%s\" nel PardoIni dell'utente";
constexpr const char* kTemplateMissing = "Report di stampa %s non trovato";
constexpr const char* kTemplateUnreadable = "Report di stampa %s non leggibile";

// A label template is a page of ZPL, its pictures included: far less than this.
constexpr std::uintmax_t kMaxTemplateBytes = std::uintmax_t{4} << 20;

// Any OperationError from reading or decoding the file is replaced by a single message that names
// the file, so the underlying reason is dropped.
std::string ReadTemplate(const std::string& file) {
  try {
    return TemplateText(ReadFileInMemory(file, kMaxTemplateBytes));
  } catch (const OperationError&) {
    throw OperationError(fmt::sprintf(kTemplateUnreadable, file));
  }
}

}  // namespace

std::string ReportFolder(settings::RequestUser& user) {
  const std::string bin = user.Parameter(kBinFolderParameter);
  if (bin.empty()) throw OperationError(fmt::sprintf(kParameterMissing, kBinFolderParameter));
  // The error_code overload makes an unreadable or missing path give false instead of throwing. It
  // is then reported as a missing folder.
  std::error_code error;
  if (!std::filesystem::is_directory(bin, error))
    throw OperationError(fmt::sprintf(kFolderMissing, bin, kBinFolderParameter));
  return WithTrailingDelimiter(bin) + "report/";
}

std::string ExistingTemplate(const std::string& report_folder, const std::string& template_name) {
  const std::string file = report_folder + template_name;
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) throw OperationError(fmt::sprintf(kTemplateMissing, file));
  return file;
}

void ValidatePrintConfig(const PrintServiceConfig& config) {
  WithMessagePrefix(kPrintConfigFailed, [&] { config.Validate(); });
}

void PrintLabel(http::Client& client, const PrintServiceConfig& config, const std::string& template_file,
                const ZplLabel& label, const char* print_failed) {
  // The template is read from disk again on every print, so edits to it take effect without a
  // restart.
  const std::string zpl = FillZplTemplate(ReadTemplate(template_file), label.variables);
  WithMessagePrefix(print_failed, [&] { PrintZpl(client, config, zpl); });
}

}  // namespace varnek::warehouse
