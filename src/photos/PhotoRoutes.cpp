/*
 * Registers the photo routes and implements the two multipart ones. Upload and Download read their
 * JSON request from the first file part, open their own ArchiveWork for that user and company, and
 * then call UploadPhoto or DownloadPhoto. The other routes go through FamilyRoutes. Upload reports
 * failures inside a Response object, while Download turns every failure into HTTP 404.
 */
#include "photos/PhotoRoutes.h"

#include <nlohmann/json.hpp>

#include "common/DtoJson.h"
#include "common/DtoSchema.h"
#include "common/Exceptions.h"
#include "common/HttpErrors.h"
#include "common/TextUtils.h"
#include "host/ApiDocument.h"
#include "host/JsonRoutes.h"
#include "photos/Multipart.h"
#include "photos/PhotoSearch.h"
#include "photos/ScannerFolder.h"
#include "photos/Upload.h"
#include "request/FamilyRoutes.h"

namespace varnek::photos {

namespace {

using request::Access;
using request::OnFailure;

constexpr const char* kBadRequest = "Bad request";
constexpr const char* kFileMissing = "Bad request: parte file mancante";
constexpr size_t kMessageLength = 200;

// The file parts of a multipart body; fails with "Bad request" when there is none.
std::vector<const FormPart*> FilePartsOf(const host::Incoming& incoming, std::vector<FormPart>& parts) {
  // The parts hold views into incoming.body, and the returned pointers point into parts, so both
  // are valid only while the caller's parts and the request body live.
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
    // The parser's message is shortened to kMessageLength before it reaches the client.
    throw InvalidBodyError(Abbreviated(error.what(), kMessageLength));
  }
  if (!body.is_object()) throw InvalidBodyError("Body is not a JSON object");
  T request{};
  FromJson(body, request);
  return request;
}

host::Answer Upload(const settings::Environment& environment, const PhotoInAgenda& register_in_agenda,
                    const host::Incoming& incoming) {
  Response response;
  try {
    std::vector<FormPart> parts;
    const std::vector<const FormPart*> files = FilePartsOf(incoming, parts);
    // The first file part holds the JSON request and the second the photo bytes; any further parts
    // are ignored.
    const archive::UploadRequest request = ReadPartJson<archive::UploadRequest>(*files.front());
    // This is checked after the JSON is read, so a bad JSON part is reported before a missing
    // photo.
    if (files.size() < 2) throw OperationError(kFileMissing);
    // The request is read from a form part, not from the body: the route opens its work itself.
    request::ArchiveWork work(environment, {request.user_id, request.company}, Access::kWrite);
    response = UploadPhoto(work, request, files[1]->content, register_in_agenda);
    // Finish runs only after UploadPhoto returns; a throw skips it and ends in the response's
    // error.
    work.Finish();
  } catch (const std::exception& failure) {
    // Every failure still produces the Response object, with its error set, rather than an HTTP
    // error status.
    response.SetError(failure.what());
  }
  return host::ObjectAnswer(response);
}

host::Answer Download(const settings::Environment& environment, const host::Incoming& incoming) {
  try {
    std::vector<FormPart> parts;
    const std::vector<const FormPart*> files = FilePartsOf(incoming, parts);
    const DownloadRequest request = ReadPartJson<DownloadRequest>(*files.front());
    request::ArchiveWork work(environment, {request.user_id, request.company}, Access::kRead);
    host::Answer answer = DownloadPhoto(work, request);
    work.Finish();
    return answer;
  } catch (const HttpError& failure) {
    // A 404 is rethrown as it is; every other HTTP error and any other exception becomes a 404
    // with the same message.
    if (failure.StatusCode() == 404) throw;
    throw HttpError(404, failure.what());
  } catch (const std::exception& failure) {
    throw HttpError(404, failure.what());
  }
}

}  // namespace

void RegisterPhotoRoutes(host::ControllerRoutes& controller, const settings::Environment& environment,
                         PhotoInAgenda register_in_agenda) {
  // The lambdas capture env by reference, so environment must outlive the controller's routes.
  const settings::Environment& env = environment;
  // Both form routes read their request from a form part: their descriptions say so.
  const host::RouteApi upload_api{
      host::kMediaForm,
      [](dto::Schema& out) { out = host::FormSchema(dto::RequestSchema<archive::UploadRequest>(), true); },
      &dto::WriteAnswerSchema<Response>, OnFailure::kStatusZero};
  // register_in_agenda is moved into the upload lambda, which owns it from then on.
  controller.Add(
      "POST", "/UploadFile", host::kMediaJson,
      [&env, register_in_agenda = std::move(register_in_agenda)](const host::Incoming& incoming) {
        return Upload(env, register_in_agenda, incoming);
      },
      host::RunPlace::kNeeded, {}, upload_api);
  request::FamilyRoutes routes(controller, environment);
  routes.Post("/Ricerca", SearchItems, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/ElencoFile", ListItemFiles, Access::kRead, OnFailure::kStatusZero);
  // Download documents only 404 as its failure status, which matches the statuses that Download
  // throws.
  const host::RouteApi download_api{
      host::kMediaForm,
      [](dto::Schema& out) { out = host::FormSchema(dto::RequestSchema<DownloadRequest>(), false); },
      nullptr,
      OnFailure::kErrorObject,
      {404}};
  controller.Add(
      "POST", "/DownloadFile", host::kMediaJson,
      [&env](const host::Incoming& incoming) { return Download(env, incoming); }, host::RunPlace::kNeeded, {},
      download_api);
  routes.Post("/ScannerEsterno/GetFileList", ListScannerFiles, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/ScannerEsterno/GetFile", FetchScannerFile, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/ScannerEsterno/DeleteFile", DeleteScannerFile, Access::kRead, OnFailure::kStatusZero);
}

}  // namespace varnek::photos
