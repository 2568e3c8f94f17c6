#pragma once
// The label print service: it owns the printers (by number) and takes finished ZPL text over HTTP. One POST per
// label; the service keeps nothing of ours between calls.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Exceptions.h"
#include "host/http/Client.h"

namespace varnek::warehouse {

// Connect and read budget of one call: the whole exchange ends within it.
inline constexpr std::chrono::milliseconds kPrintServiceTimeout{8000};
inline constexpr const char* kPrintPath = "/zplprint/zplprint";
inline constexpr const char* kPrintAccept =
    "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8";
inline constexpr const char* kPrintUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/52.0.2743.116 "
    "Safari/537.36";

// A print configuration that lacks a setting; the message names the first one missing.
class PrintConfigError : public Error {
 public:
  using Error::Error;
  const char* ClassName() const override { return "EPrintConfigError"; }
};

// The service did not print: no answer, an HTTP error, an answer not understood, or its refusal ("Status" 0,
// the message is its "Messaggio").
class PrintServiceError : public Error {
 public:
  using Error::Error;
  const char* ClassName() const override { return "EPrintServiceError"; }
};

// Where and as whom to print.
struct PrintServiceConfig {
  std::string url;  // base url of the service; the paths are appended to it
  int operator_code = 0;
  std::string company;
  int64_t printer = 0;

  // Checks, in this order, url, operator, company and printer; raises PrintConfigError for the first missing.
  void Validate() const;
};

// The service's address as the paths are appended to it: without surrounding blanks and trailing slashes.
std::string PrintServiceBaseUrl(const std::string& url);

// Validates the configuration, then sends the ZPL text to the printer and waits for the service's verdict
// (through `client`: its wait holds no route's place). Raises PrintConfigError or PrintServiceError.
void PrintZpl(http::Client& client, const PrintServiceConfig& config, std::string_view zpl);

}  // namespace varnek::warehouse
