#include "host/HttpHost.h"

#include <spdlog/spdlog.h>

#include "common/HttpErrors.h"
#include "common/TextUtils.h"
#include "host/ErrorAnswers.h"

namespace varnek::host {

namespace {

constexpr const char* kServerBusy = "Too many requests in progress";
// Failure texts can hold what a client sent: logs keep their start only.
constexpr size_t kLoggedTextLength = 300;

http::Response ToResponse(Answer answer) {
  http::Response response;
  response.status = answer.status;
  response.reason = std::move(answer.reason);
  if (!answer.content_type.empty()) response.headers.Add("Content-Type", std::move(answer.content_type));
  for (auto& [name, value] : answer.headers) response.headers.Add(std::move(name), std::move(value));
  response.body = std::move(answer.body);
  response.file = std::move(answer.file);
  response.close = answer.close;
  return response;
}

}  // namespace

HttpHost::HttpHost(HostOptions options, RouteTable routes)
    : routes_(std::move(routes)), options_(std::move(options)), run_slots_(options_.active_handlers) {
  options_.server.server_name = kServerName;
  server_ = std::make_unique<http::Server>(
      options_.server, [this](http::Request& request) { return Dispatch(request); },
      [this](http::Refusal refusal, const http::Request* head) { return Refuse(refusal, head); });
  // A route waiting on an outside service gives its place back for the length of the wait.
  server_->Workers().SetOutsideWaitHooks({[] { RunSlots::GiveBackCurrent(); }, [] { RunSlots::RetakeCurrent(); }});
}

HttpHost::~HttpHost() { Stop(); }

int HttpHost::Bind(const std::string& address, int port) {
  try {
    port_ = server_->Bind(address, port);
  } catch (const http::SocketError& error) {
    throw SocketError(error.what());
  }
  return port_;
}

void HttpHost::Start() { server_->Start(); }

void HttpHost::Stop() { server_->Stop(); }

http::Response HttpHost::Refuse(http::Refusal refusal, const http::Request* head) const {
  const int status = http::StatusOf(refusal);
  switch (refusal) {
    case http::Refusal::kBodyTooLargeDeclared:
      return ToResponse(TextAnswer(RequestTooLargeText(options_.server.max_body, 1), status));
    case http::Refusal::kBodyTooLargeRead:
      return ToResponse(TextAnswer(RequestTooLargeText(options_.server.max_body, 2), status));
    case http::Refusal::kBusy:
      return ToResponse(ErrorObjectAnswer(status, kServerBusy, kClassServerBusy));
    case http::Refusal::kUnsupportedEncoding:
      return ToResponse(ErrorObjectAnswer(status, "Content-Encoding not supported", "EUnsupportedEncoding"));
    case http::Refusal::kHeaderTooLarge:
      return ToResponse(ErrorObjectAnswer(status, "Request header too large", "EHeaderTooLarge"));
    case http::Refusal::kUrlTooLong:
      return ToResponse(ErrorObjectAnswer(status, "Request target too long", "EUrlTooLong"));
    case http::Refusal::kTimeout:
      return ToResponse(ErrorObjectAnswer(status, "Request not received in time", "ERequestTimeout"));
    case http::Refusal::kMalformed:
      break;
  }
  return ToResponse(ErrorObjectAnswer(status, "Malformed request", "EBadRequest"));
}

http::Response HttpHost::Dispatch(http::Request& request) {
  const std::string* accept = request.headers.Find("Accept");
  const Route* route = routes_.Match(request.method, request.path, accept);
  if (route == nullptr) return ToResponse(ShortErrorAnswer(404, "Not Found", kClassNotFound, accept));
  // Each running route holds one or two database attachments (about 1.5 MiB each): a bounded number run at
  // once, the others wait their turn on their worker.
  RunSlots::Place place(run_slots_);
  const Incoming incoming{request.headers.Find("Content-Type"), request.body};
  try {
    return ToResponse(route->handler(incoming));
  } catch (const HttpError& error) {
    spdlog::warn("{} {}: {}: {}", request.method, Abbreviated(request.path, kLoggedTextLength), error.ClassName(),
                 Abbreviated(error.what(), kLoggedTextLength));
    return ToResponse(ErrorObjectAnswer(error.StatusCode(), error.what(), error.ClassName()));
  } catch (const std::exception& error) {
    const std::string class_name = KindName(error);
    spdlog::error("{} {}: {}: {}", request.method, Abbreviated(request.path, kLoggedTextLength), class_name,
                  Abbreviated(error.what(), kLoggedTextLength));
    return ToResponse(ErrorObjectAnswer(500, error.what(), class_name));
  } catch (...) {
    spdlog::error("{} {}: unknown failure", request.method, Abbreviated(request.path, kLoggedTextLength));
    return ToResponse(ErrorObjectAnswer(500, "Unknown failure", "EUnknown"));
  }
}

}  // namespace varnek::host
