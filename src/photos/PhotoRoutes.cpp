#include "photos/PhotoRoutes.h"

#include <nlohmann/json.hpp>

#include "common/DtoJson.h"
#include "common/Exceptions.h"
#include "common/HttpErrors.h"
#include "common/TextUtils.h"
#include "host/JsonRoutes.h"
#include "photos/AgendaSettingsRoutes.h"
#include "photos/Multipart.h"
#include "photos/PhotoSearch.h"
#include "photos/ScannerFolder.h"
#include "photos/Upload.h"

namespace varnek::photos {

namespace {

constexpr const char* kBadRequest = "Bad request";
constexpr const char* kFileMissing = "Bad request: parte file mancante";
constexpr size_t kMessageLength = 200;

// The file parts of a multipart body; fails with "Bad request" when there is none.
std::vector<const FormPart*> FilePartsOf(const host::Incoming& incoming, std::vector<FormPart>& parts) {
  std::optional<std::vector<FormPart>> read = ReadFormParts(incoming.content_type, incoming.body);
  if (!read) throw OperationError(kBadRequest);
  parts = std::move(*read);
  std::vector<const FormPart*> files = FileParts(parts);
  if (files.empty()) throw OperationError(kBadRequest);
  return files;
}

// A request object read from the text of a form part.
template <class T>
T ReadPartJson(const FormPart& part) {
  nlohmann::json body;
  try {
    body = nlohmann::json::parse(part.content);
  } catch (const nlohmann::json::exception& error) {
    throw InvalidBodyError(Abbreviated(error.what(), kMessageLength));
  }
  if (!body.is_object()) throw InvalidBodyError("Body is not a JSON object");
  T request{};
  FromJson(body, request);
  return request;
}

host::Answer Upload(const settings::Environment& environment, const host::Incoming& incoming) {
  Response response;
  try {
    std::vector<FormPart> parts;
    const std::vector<const FormPart*> files = FilePartsOf(incoming, parts);
    const UploadRequest request = ReadPartJson<UploadRequest>(*files.front());
    if (files.size() < 2) throw OperationError(kFileMissing);
    response = UploadPhoto(environment, request, files[1]->content);
  } catch (const std::exception& failure) {
    response.SetError(failure.what());
  }
  return host::JsonAnswer(ToJson(response));
}

host::Answer Download(const settings::Environment& environment, const host::Incoming& incoming) {
  try {
    std::vector<FormPart> parts;
    const std::vector<const FormPart*> files = FilePartsOf(incoming, parts);
    return DownloadPhoto(environment, ReadPartJson<DownloadRequest>(*files.front()));
  } catch (const HttpError& failure) {
    if (failure.StatusCode() == 404) throw;
    throw HttpError(404, failure.what());
  } catch (const std::exception& failure) {
    throw HttpError(404, failure.what());
  }
}

}  // namespace

void RegisterPhotoRoutes(host::ControllerRoutes& routes, const settings::Environment& environment) {
  const settings::Environment& env = environment;
  constexpr host::OnFailure kStatusZero = host::OnFailure::kStatusZero;
  routes.Add("POST", "/UploadFile", host::kMediaJson,
             [&env](const host::Incoming& incoming) { return Upload(env, incoming); });
  host::Post(
      routes, "/Ricerca", [&env](const SearchRequest& request) { return SearchItems(env, request); }, kStatusZero);
  host::Post(
      routes, "/ElencoFile", [&env](const ItemFilesRequest& request) { return ListItemFiles(env, request); },
      kStatusZero);
  routes.Add("POST", "/DownloadFile", host::kMediaJson,
             [&env](const host::Incoming& incoming) { return Download(env, incoming); });
  host::Post(
      routes, "/ScannerEsterno/GetFileList",
      [&env](const ScannerRequest& request) { return ListScannerFiles(env, request); }, kStatusZero);
  host::Post(
      routes, "/ScannerEsterno/GetFile",
      [&env](const ScannerRequest& request) { return FetchScannerFile(env, request); }, kStatusZero);
  host::Post(
      routes, "/ScannerEsterno/DeleteFile",
      [&env](const ScannerRequest& request) { return DeleteScannerFile(env, request); }, kStatusZero);
  host::Post(
      routes, "/Agenda/LoadConf", [&env](const Request& request) { return LoadAgendaSettings(env, request); },
      kStatusZero);
  host::Post(
      routes, "/Agenda/SaveConf",
      [&env](const SaveAgendaSettingsRequest& request) { return SaveAgendaSettings(env, request); }, kStatusZero);
  host::Post(
      routes, "/Agenda/GetOperatori",
      [&env](const AgendaOperatorRequest& request) { return ListAgendaOperators(env, request); }, kStatusZero);
  host::Post(
      routes, "/Agenda/GetLinee",
      [&env](const AgendaOperatorRequest& request) { return ListAgendaLines(env, request); }, kStatusZero);
}

}  // namespace varnek::photos
