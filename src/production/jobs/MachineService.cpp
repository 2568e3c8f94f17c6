/*
 * Talks to the service beside a machine. Each call turns a request struct into JSON and POSTs it
 * to an endpoint appended to the machine's base url. It refuses any non-2xx status, reads the body
 * into an answer struct and refuses an answer flagged "Errore". Export decodes the Base64 "Stream"
 * into the job's bytes, and import encodes bytes the same way. Every failure inside either call is
 * rethrown as a MachineServiceError carrying the service prefix.
 */
#include "production/jobs/MachineService.h"

#include <fmt/printf.h>

#include <array>

#include <nlohmann/json.hpp>

#include "common/Base64.h"
#include "common/DtoJson.h"
#include "common/TextUtils.h"
#include "db/Record.h"

namespace varnek::production {

namespace {

// The table is indexed by FileMode: kUndefined is stored as empty text, and kNuvik and kKaldren as
// their names.
constexpr std::array<std::string_view, 3> kFileModeTexts = {"", "NUVIK", "KALDREN"};

constexpr const char* kExportEndpoint = "/AcqNuvik/ExportLavoro";
constexpr const char* kImportEndpoint = "/AcqNuvik/ImportLavoro";

constexpr const char* kServiceFailed = "Errore VarnekAdd rest service\r\n";
constexpr const char* kNoAnswer = "Nessuna risposta";
constexpr const char* kErrorAnswer = "Risposta di errore: ";
constexpr const char* kOnlyHttp = "Indirizzo \"%s\" non supportato (solo http://)";
constexpr const char* kHttpStatus = "HTTP/1.1 %d %s";
constexpr const char* kNotAnObject = "Risposta non valida (non è un oggetto JSON)";
constexpr const char* kInvalidAnswer = "Risposta non valida: %s";
constexpr const char* kStreamNotBase64 = "Risposta non valida: \"Stream\" non è in Base64";

struct ExportRequest {
  std::string order_code;
  std::string mode;

  template <class V>
  void Fields(V& v) {
    v("CodiceCommessa", order_code);
    v("ModoGestioneFile", mode);
  }
};

// The service's answers: "Errore" false when absent.
struct ServiceAnswer {
  bool error = false;
  std::string message;

  template <class V>
  void Fields(V& v) {
    v("Errore", error);
    v("Messaggio", message);
  }
};

// "NrMacchina" is the service's own business and is not read: whatever it holds cannot fail the export.
struct ExportAnswer : ServiceAnswer {
  std::string file_name;
  std::string stream;

  template <class V>
  void Fields(V& v) {
    ServiceAnswer::Fields(v);
    v("NomeFile", file_name);
    v("Stream", stream);
  }
};

struct ImportRequest {
  std::string file_name;
  std::string stream;

  template <class V>
  void Fields(V& v) {
    v("NomeFile", file_name);
    v("Stream", stream);
  }
};

// The answer's body read into its class; an empty body, one that is not a JSON object and a value of the wrong
// kind are failures.
template <class Answer>
Answer ReadAnswer(const std::string& body) {
  // A body that is empty or only whitespace is refused before parsing.
  if (TrimView(body).empty()) throw OperationError(kNoAnswer);
  // With exceptions turned off, malformed JSON parses to a discarded value. That value is not an
  // object, so it is refused on the next line.
  const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_object()) throw OperationError(kNotAnObject);
  Answer answer;
  // A conversion failure from FromJson becomes an "invalid answer" failure that carries its text.
  try {
    FromJson(json, answer);
  } catch (const std::exception& failure) {
    throw OperationError(fmt::sprintf(kInvalidAnswer, failure.what()));
  }
  return answer;
}

void RefuseErrorAnswer(const ServiceAnswer& answer, ErrorAnswerWording wording) {
  if (!answer.error) return;
  // With kPrefixed, a message "busy" becomes "Risposta di errore: busy"; with kServiceMessage it
  // is passed alone.
  throw OperationError(wording == ErrorAnswerWording::kPrefixed ? kErrorAnswer + answer.message : answer.message);
}

}  // namespace

std::string_view ToText(FileMode value) { return db::ToStored(kFileModeTexts, value); }
FileMode FileModeFromText(std::string_view text) { return db::FromStored<FileMode>(kFileModeTexts, text); }

std::string MachineService::Call(const std::string& endpoint, const std::string& body) {
  const std::string url = base_url_ + endpoint;
  if (!StartsWithText(url, "http://")) throw OperationError(fmt::sprintf(kOnlyHttp, base_url_));
  http::ClientRequest request;
  request.method = "POST";
  request.url = url;
  request.headers.Add("Content-Type", "application/json");
  request.headers.Add("Accept", "application/json");
  request.body = body;
  // One limit covers the connection, the request and the answer together.
  request.timeout = kMachineServiceTimeout;
  request.service = "machine";
  const http::ClientResponse answer = client_.Send(request);
  // Any status outside 200..299 fails. For example, 404 gives "HTTP/1.1 404 " followed by the
  // reason.
  if (answer.status < 200 || answer.status > 299)
    throw OperationError(fmt::sprintf(kHttpStatus, answer.status, answer.reason));
  return answer.body;
}

ExportedJob MachineService::ExportJob(const std::string& order_code, const std::string& mode) {
  try {
    ExportRequest request{order_code, mode};
    const auto answer = ReadAnswer<ExportAnswer>(Call(kExportEndpoint, ToJson(request).dump()));
    RefuseErrorAnswer(answer, wording_);
    ExportedJob job;
    job.file_name = answer.file_name;
    // Invalid Base64 fails. The file name is kept exactly as the service sent it, for the caller
    // to check.
    if (!Base64Decode(answer.stream, job.bytes)) throw OperationError(kStreamNotBase64);
    return job;
  } catch (const std::exception& failure) {
    // Every failure in the try, an OperationError included, is rewrapped, so the message always
    // starts with the service prefix.
    throw MachineServiceError(kServiceFailed + std::string(failure.what()));
  }
}

void MachineService::ImportJob(const std::string& file_name, std::string_view bytes) {
  try {
    // The bytes travel Base64-encoded in "Stream", the same form the export returns them in.
    ImportRequest request{file_name, Base64Encode(bytes)};
    RefuseErrorAnswer(ReadAnswer<ServiceAnswer>(Call(kImportEndpoint, ToJson(request).dump())), wording_);
  } catch (const std::exception& failure) {
    throw MachineServiceError(kServiceFailed + std::string(failure.what()));
  }
}

}  // namespace varnek::production
