#pragma once
// Typed routes: a handler takes its request object and returns its response object; the registration says how
// a failure that escapes the handler is answered.
//
//   void RegisterUserRoutes(host::ControllerRoutes& routes, const settings::Environment& environment) {
//     host::Post(routes, "/login", [&](const LoginRequest& request) { return Login(environment, request); });
//     host::Post(routes, "/InputOperatore", RecordBadge, host::OnFailure::kStatusZero);
//   }
//
// The request object is read from the body (see ReadJsonObjectBody and the field lists); a handler without a
// parameter does not read the body. A handler returns its response object (answered 200 as JSON) or an Answer
// of its own (a text, a file).
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "common/DtoJson.h"
#include "common/DtoSchema.h"
#include "host/Answer.h"
#include "host/Routes.h"

namespace varnek::host {

// The request body as a JSON object. No Content-Type reads as JSON. Failures: a Content-Type that is no media
// type or is far longer than one (InvalidBodyError, "Body ContentType not valid"), a media type other than
// application/json (UnsupportedBodyError, "Body ContentType \"%s\" not supported"), an empty body
// (InvalidBodyError, "Invalid body"), malformed JSON (InvalidBodyError, the parser's message), JSON that is not an
// object (UnsupportedBodyError).
void ReadJsonObjectBody(const Incoming& request, const std::function<void(const nlohmann::json&)>& read);

// The charset parameter of a content type ("text/plain; charset=\"utf-8\"" gives utf-8), if it has one.
std::optional<std::string> CharsetOf(const std::string& content_type);

// How the content type appears in the "not supported" message: the media type as sent, followed by
// ";charset=" and the charset when the header names one ("text/plain", "text/plain;charset=utf-8").
std::string ContentTypeForMessage(const std::string& header);

Answer JsonAnswer(const nlohmann::ordered_json& body, int status = 200);
// The answer with the JSON document `write` makes.
Answer JsonAnswerOf(const std::function<void(nlohmann::ordered_json&)>& write, int status = 200);

// The answer 200 with the object the response's fields describe.
template <class T>
Answer ObjectAnswer(T&& response) {
  return JsonAnswerOf([&](nlohmann::ordered_json& out) { WriteObject(out, response); });
}

// Keeps a handler's response for the kStatusZero answer: when the handler fails while this guard is alive, the
// answer is the response as it stood, with "Status" "0" and the message.
template <class Resp>
class KeepOnFailure {
 public:
  explicit KeepOnFailure(const Resp& draft) : draft_(draft), exceptions_(std::uncaught_exceptions()) {}
  ~KeepOnFailure() {
    if (std::uncaught_exceptions() <= exceptions_) return;
    try {
      Slot() = draft_;
    } catch (...) {  // the answer falls back to the initial values
    }
  }
  KeepOnFailure(const KeepOnFailure&) = delete;
  KeepOnFailure& operator=(const KeepOnFailure&) = delete;

  // The draft left by a failed handler on this thread, taken once.
  static std::optional<Resp> Take() { return std::exchange(Slot(), std::nullopt); }

 private:
  static std::optional<Resp>& Slot() {
    thread_local std::optional<Resp> slot;
    return slot;
  }
  const Resp& draft_;
  int exceptions_;
};

namespace detail {

// The result and the argument types of a handler (a lambda or a function).
template <class R, class... A>
struct Signature {
  using Result = R;
  using Args = std::tuple<std::decay_t<A>...>;
};
template <class F>
struct HandlerTraits : HandlerTraits<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct HandlerTraits<R (C::*)(A...) const> : Signature<R, A...> {};
template <class C, class R, class... A>
struct HandlerTraits<R (C::*)(A...)> : Signature<R, A...> {};
template <class R, class... A>
struct HandlerTraits<R (*)(A...)> : Signature<R, A...> {};
template <class R, class... A>
struct HandlerTraits<R(A...)> : Signature<R, A...> {};

template <class R>
Answer Render(R&& result) {
  if constexpr (std::is_same_v<std::decay_t<R>, Answer>)
    return std::forward<R>(result);
  else
    return ObjectAnswer(result);
}

// The handler's arguments: none, or its request object read from the body.
template <class Args>
Args ReadArguments(const Incoming& incoming) {
  if constexpr (std::tuple_size_v<Args> == 0) {
    return {};
  } else {
    Args arguments{};
    ReadJsonObjectBody(incoming, [&](const nlohmann::json& body) { FromJson(body, std::get<0>(arguments)); });
    return arguments;
  }
}

}  // namespace detail

template <class F>
RouteHandler Handle(F handler, OnFailure on_failure) {
  using Traits = detail::HandlerTraits<F>;
  using Resp = typename Traits::Result;
  constexpr bool kCanAnswerStatusZero = requires(Resp response) { response.SetError(std::string()); };
  if (on_failure == OnFailure::kStatusZero && !kCanAnswerStatusZero)
    throw std::logic_error("A route answered with status 0 must answer a response with a status");
  return [handler = std::move(handler), on_failure](const Incoming& incoming) mutable -> Answer {
    // A body that cannot be read is answered with the error object on every route.
    auto arguments = detail::ReadArguments<typename Traits::Args>(incoming);
    if constexpr (kCanAnswerStatusZero) {
      if (on_failure == OnFailure::kStatusZero) {
        try {
          return detail::Render(std::apply(handler, arguments));
        } catch (const std::exception& failure) {
          Resp answer = KeepOnFailure<Resp>::Take().value_or(Resp{});
          answer.SetError(failure.what());
          return detail::Render(answer);
        }
      }
    }
    return detail::Render(std::apply(handler, arguments));
  };
}

// The answer of the failure channel to a failure the handler never saw (the host gave up on the route): for
// kStatusZero the route's response with "Status" "0" and the message; empty for the error object.
template <class F>
FailureAnswer FailureAnswerOf(OnFailure on_failure) {
  using Resp = typename detail::HandlerTraits<F>::Result;
  if constexpr (requires(Resp response) { response.SetError(std::string()); }) {
    if (on_failure == OnFailure::kStatusZero) {
      return [](const std::string& message) {
        Resp answer{};
        answer.SetError(message);
        return detail::Render(answer);
      };
    }
  }
  return {};
}

// The description of a typed route: its request object as the body it reads, its response object as the answer
// (none when the handler writes an Answer of its own).
template <class F>
RouteApi ApiOf(OnFailure on_failure) {
  using Traits = detail::HandlerTraits<F>;
  using Resp = typename Traits::Result;
  RouteApi api;
  api.on_failure = on_failure;
  if constexpr (std::tuple_size_v<typename Traits::Args> != 0) {
    api.request_media = kMediaJson;
    api.request_schema = &dto::WriteRequestSchema<std::tuple_element_t<0, typename Traits::Args>>;
  }
  if constexpr (!std::is_same_v<std::decay_t<Resp>, Answer>) api.answer_schema = &dto::WriteAnswerSchema<Resp>;
  return api;
}

template <class F>
void Post(ControllerRoutes& routes, const std::string& method_path, F handler,
          OnFailure on_failure = OnFailure::kErrorObject, RunPlace run_place = RunPlace::kNeeded) {
  FailureAnswer failure_answer = FailureAnswerOf<F>(on_failure);
  routes.Add("POST", method_path, kMediaJson, Handle(std::move(handler), on_failure), run_place,
             std::move(failure_answer), ApiOf<F>(on_failure));
}

template <class F>
void Get(ControllerRoutes& routes, const std::string& method_path, F handler, const std::string& produces,
         RunPlace run_place = RunPlace::kNeeded) {
  routes.Add("GET", method_path, produces, Handle(std::move(handler), OnFailure::kErrorObject), run_place, {},
             ApiOf<F>(OnFailure::kErrorObject));
}

}  // namespace varnek::host
