#pragma once
// The service that runs beside a production machine's software: it hands out the job file of an order (export)
// and takes a job file for the machine (import). JSON over plain HTTP.
#include <chrono>
#include <string>
#include <string_view>

#include "common/Exceptions.h"
#include "host/http/Client.h"

namespace varnek::production {

// How a machine's software handles job files, as RET_MACCHINARI.MODO_GESTIONE_FILE stores it.
enum class FileMode { kUndefined, kNuvik, kKaldren };

std::string_view ToText(FileMode value);
// Exact comparison; any other text is kUndefined.
FileMode FileModeFromText(std::string_view text);

// Connection, request and answer of one call together: the machine's software answers on the local network.
inline constexpr std::chrono::milliseconds kMachineServiceTimeout{7500};

// A call to the service that did not bring what was asked; the message starts with
// "Errore VarnekAdd rest service\r\n".
class MachineServiceError : public OperationError {
 public:
  using OperationError::OperationError;
  const char* ClassName() const override { return "EVarnekAddError"; }
};

// How an answer with "Errore" true is worded: job acquisition puts "Risposta di errore: " before the service's
// message, the machine-file routes pass the message alone.
enum class ErrorAnswerWording { kPrefixed, kServiceMessage };

// A job file as the service exported it.
struct ExportedJob {
  std::string file_name;  // as the service named it: to be checked before use
  std::string bytes;
};

// The service at a base url ("http://host:port"); the endpoints are appended to it as they are.
// Calls wait through `client` (an outside wait of the route workers).
class MachineService {
 public:
  MachineService(http::Client& client, std::string base_url, ErrorAnswerWording wording)
      : client_(client), base_url_(std::move(base_url)), wording_(wording) {}

  // The job file of an order; `mode` is the file-handling mode text sent along (may be empty).
  ExportedJob ExportJob(const std::string& order_code, const std::string& mode);
  // Hands a job file to the machine.
  void ImportJob(const std::string& file_name, std::string_view bytes);

 private:
  // POSTs the body to the endpoint and returns the answer's JSON object; every failure is a MachineServiceError.
  std::string Call(const std::string& endpoint, const std::string& body);

  http::Client& client_;
  std::string base_url_;
  ErrorAnswerWording wording_;
};

}  // namespace varnek::production
