#include "warehouse/LabelPrinting.h"

#include <fmt/printf.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/Exceptions.h"
#include "warehouse/Folders.h"

namespace varnek::warehouse {

namespace {

constexpr const char* kBinFolderParameter = "Directory bin";
constexpr const char* kParameterMissing = "Parametro \"%s\" non trovato o non valorizzato nel PardoIni dell'utente";
constexpr const char* kFolderMissing =
    "Il percorso %s non è stato trovato.\r\nControllare il parametro \"%s\" nel PardoIni dell'utente";
constexpr const char* kTemplateMissing = "Report di stampa %s non trovato";
constexpr const char* kTemplateUnreadable = "Report di stampa %s non leggibile";

std::string ReadTemplate(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  if (!in || !(bytes << in.rdbuf())) throw OperationError(fmt::sprintf(kTemplateUnreadable, file));
  return TemplateText(bytes.str());
}

}  // namespace

std::string ReportFolder(settings::RequestUser& user) {
  const std::string bin = user.Parameter(kBinFolderParameter);
  if (bin.empty()) throw OperationError(fmt::sprintf(kParameterMissing, kBinFolderParameter));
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
  try {
    config.Validate();
  } catch (const PrintConfigError& failure) {
    throw OperationError(kPrintConfigFailed + std::string(failure.what()));
  }
}

void PrintLabel(http::Client& client, const PrintServiceConfig& config, const std::string& template_file,
                const ZplLabel& label, const char* print_failed) {
  const std::string zpl = FillZplTemplate(ReadTemplate(template_file), label.variables);
  try {
    PrintZpl(client, config, zpl);
  } catch (const Error& failure) {
    throw OperationError(print_failed + std::string(failure.what()));
  }
}

}  // namespace varnek::warehouse
