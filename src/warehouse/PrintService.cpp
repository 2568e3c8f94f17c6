/*
 * Sends one ZPL label to the print service and turns every way the call can fail into an
 * exception. PrintZpl validates the configuration and wraps the text in Base64 inside a JSON body
 * whose keys follow PrintRequest's field order. It posts the body to the trimmed base URL plus the
 * print path. The reply is then judged in three stages: client transport failures become
 * PrintServiceError through ThrowTransportFailure, a status outside 2xx becomes one quoting the
 * status line, and a 2xx body goes to CheckVerdict, where only a "Status" of 0 counts as a
 * refusal.
 */
#include "warehouse/PrintService.h"

#include <fmt/printf.h>

#include <nlohmann/json.hpp>

#include "common/Base64.h"
#include "common/DtoJson.h"
#include "common/TextUtils.h"

namespace varnek::warehouse {

namespace {

constexpr const char* kUrlMissing = "URL server mancante o non valorizzato";
constexpr const char* kOperatorMissing = "Operatore mancante o non valido";
constexpr const char* kCompanyMissing = "Ditta mancante o non valorizzato";
constexpr const char* kPrinterMissing = "Numero stampante mancante o non valido";

constexpr const char* kBadUrl = "URL del server di stampa non valido: \"%s\"";
constexpr const char* kNotResolved = "Indirizzo del server di stampa non trovato: %s";
constexpr const char* kNotConnected = "Connessione a %s non riuscita";
constexpr const char* kConnectTimedOut = "Connessione a %s non riuscita entro %d ms";
constexpr const char* kNotSent = "Invio della richiesta a %s non riuscito";
constexpr const char* kNoAnswer = "Nessuna risposta da %s entro %d ms";
constexpr const char* kRequestFailed = "Richiesta a %s non riuscita (%s)";
constexpr const char* kHttpStatus = "HTTP/1.1 %d %s";
constexpr const char* kInvalidAnswer = "Risposta non valida dal server di stampa: %s";
constexpr const char* kNotAnObject = "Risposta non valida dal server di stampa: non è un oggetto JSON";

// The body of a print request, keys in the service's order.
struct PrintRequest {
  int operator_code = 0;
  std::string company;
  int64_t printer = 0;
  std::string label;  // the ZPL text, UTF-8, in Base64 (MIME lines)
  bool keep_json = false;
  bool keep_zpl = false;

  template <class V>
  void Fields(V& v) {
    v("Operatore", operator_code);
    v("Ditta", company);
    v("NumeroStampante", printer);
    v("StringaEtichetta", label);
    v("SalvaJSon", keep_json);
    v("SalvaZPL", keep_zpl);
  }
};

[[noreturn]] void ThrowTransportFailure(const http::ClientError& failure, const std::string& url) {
  using Kind = http::ClientError::Kind;
  // The budget in milliseconds, quoted by the two timeout messages; 8000 for the header's
  // eight-second value.
  const int ms = static_cast<int>(kPrintServiceTimeout.count());
  switch (failure.kind()) {
    case Kind::kBadUrl:
      throw PrintServiceError(fmt::sprintf(kBadUrl, url));
    case Kind::kNotResolved:
      throw PrintServiceError(fmt::sprintf(kNotResolved, url));
    case Kind::kNotConnected:
      throw PrintServiceError(fmt::sprintf(kNotConnected, url));
    case Kind::kConnectTimedOut:
      throw PrintServiceError(fmt::sprintf(kConnectTimedOut, url, ms));
    case Kind::kNotSent:
      throw PrintServiceError(fmt::sprintf(kNotSent, url));
    case Kind::kNoAnswer:
      throw PrintServiceError(fmt::sprintf(kNoAnswer, url, ms));
    // Every other kind falls back to the client's own message after the URL.
    default:
      throw PrintServiceError(fmt::sprintf(kRequestFailed, url, failure.what()));
  }
}

// The service's verdict: "Status" 0 is a refusal with "Messaggio"; any other status, or none, is success.
void CheckVerdict(const std::string& body) {
  nlohmann::json answer;
  try {
    answer = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& failure) {
    throw PrintServiceError(fmt::sprintf(kInvalidAnswer, failure.what()));
  }
  if (!answer.is_object()) throw PrintServiceError(kNotAnObject);
  const auto status = answer.find("Status");
  // A missing or null status counts as success, and so does an object with no keys at all.
  if (status == answer.end() || status->is_null()) return;
  int code = 1;
  // A number is compared as a double, so 0, 0.0 and -0 refuse while 0.5 or 2 succeed. A string
  // must parse as an integer: "0" refuses and "abc" is an invalid answer. Booleans, arrays and
  // objects are invalid as well.
  if (status->is_number())
    code = status->get<double>() == 0 ? 0 : 1;
  else if (!status->is_string() || !TryStrToInt(status->get<std::string>(), code))
    throw PrintServiceError(fmt::sprintf(kInvalidAnswer, "\"Status\" non numerico"));
  if (code != 0) return;
  // The refusal carries "Messaggio" only when it is a string; otherwise the error has empty text.
  const auto message = answer.find("Messaggio");
  throw PrintServiceError(message != answer.end() && message->is_string() ? message->get<std::string>()
                                                                          : std::string());
}

}  // namespace

std::string PrintServiceBaseUrl(const std::string& url) {
  std::string base = Trim(url);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

void PrintServiceConfig::Validate() const {
  // The URL is checked after trimming, so an address of blanks alone is missing; the company is
  // checked as it stands.
  if (Trim(url).empty()) throw PrintConfigError(kUrlMissing);
  // Zero marks an unset operator or printer; any other value, including a negative one, passes.
  if (operator_code == 0) throw PrintConfigError(kOperatorMissing);
  if (company.empty()) throw PrintConfigError(kCompanyMissing);
  if (printer == 0) throw PrintConfigError(kPrinterMissing);
}

void PrintZpl(http::Client& client, const PrintServiceConfig& config, std::string_view zpl) {
  config.Validate();
  // Only the first four fields are set here, so keep_json and keep_zpl are sent as false.
  PrintRequest body{config.operator_code, config.company, config.printer, Base64Encode(zpl)};

  http::ClientRequest request;
  request.method = "POST";
  request.url = PrintServiceBaseUrl(config.url) + kPrintPath;
  request.headers.Add("Content-Type", "application/json; charset=utf-8");
  request.headers.Add("Accept", kPrintAccept);
  request.headers.Add("User-Agent", kPrintUserAgent);
  request.body = ToJson(body).dump();
  // This one timeout bounds both the connect and the read, and the two timeout messages quote it.
  request.timeout = kPrintServiceTimeout;
  request.service = "print";

  http::ClientResponse answer;
  try {
    answer = client.Send(request);
  } catch (const http::ClientError& failure) {
    // ThrowTransportFailure never returns, so `answer` is read only after a successful Send.
    ThrowTransportFailure(failure, request.url);
  }
  // Any status outside 200–299, including a redirect, fails before the body is parsed, and the
  // reason is shortened to 200 characters.
  if (answer.status < 200 || answer.status > 299)
    throw PrintServiceError(fmt::sprintf(kHttpStatus, answer.status, Abbreviated(answer.reason, 200)));
  CheckVerdict(answer.body);
}

}  // namespace varnek::warehouse
