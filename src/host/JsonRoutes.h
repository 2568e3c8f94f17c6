#pragma once
// What controller actions use to read their request and answer.
//
//   void RegisterUserRoutes(host::ControllerRoutes& r) {
//     r.Post("/login", host::JsonAction<LoginRequest, LoginResponse>(
//                          [](const LoginRequest& req, LoginResponse& resp) { ... }));
//   }
//
// JsonAction reads the body into the request class, default-constructs the response class, runs the action and
// answers 200 with the response as JSON. Whatever the action lets escape is answered by the host with the error
// object (HttpError: its own status; anything else: 500).
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "common/Dto.h"
#include "host/Routes.h"

namespace varnek::host {

inline constexpr const char* kContentTypeJson = "application/json; charset=UTF-8";
inline constexpr const char* kContentTypeText = "text/plain; charset=UTF-8";

// The request body as a JSON object. No Content-Type reads as JSON. Failures: a media type other than
// application/json (UnsupportedBodyError, "Body ContentType \"%s\" not supported"), an empty body (InvalidBodyError,
// "Invalid body"), malformed JSON (InvalidBodyError, the parser's message), JSON that is not an object
// (UnsupportedBodyError).
nlohmann::json ReadJsonObjectBody(const httplib::Request& request);

// How the content type appears in the "not supported" message: the media type as sent, followed by
// ";charset=" and the charset when the header names one ("text/plain", "text/plain;charset=utf-8").
std::string ContentTypeForMessage(const std::string& header);

template <dto::HasFields T>
T ReadBody(const httplib::Request& request) {
  T object{};
  FromJson(ReadJsonObjectBody(request), object);
  return object;
}

void RenderJson(httplib::Response& response, const nlohmann::ordered_json& body, int status = 200);
void RenderText(httplib::Response& response, const std::string& text, int status = 200);

template <dto::HasFields T>
void Render(httplib::Response& response, const T& object) {
  RenderJson(response, ToJson(object));
}

template <class Req, class Resp, class Fn>
RouteHandler JsonAction(Fn action) {
  return [action = std::move(action)](const httplib::Request& request, httplib::Response& response) {
    Req body = ReadBody<Req>(request);
    Resp answer{};
    action(body, answer);
    Render(response, answer);
  };
}

}  // namespace varnek::host
