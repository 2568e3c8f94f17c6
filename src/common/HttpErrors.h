#pragma once
#include <string>

#include "common/Exceptions.h"

namespace varnek {

// A failure that carries the HTTP status it is answered with (an action may raise one to answer 404, for
// example). Failures of other kinds that escape an action are answered with 500.
class HttpError : public Error {
 public:
  HttpError(int status_code, const std::string& message) : Error(message), status_code_(status_code) {}
  const char* ClassName() const override { return "EHttpError"; }
  int StatusCode() const { return status_code_; }

 private:
  int status_code_;
};

// A request body that cannot be read: empty, not well-formed JSON, or a value of the wrong JSON kind.
class InvalidBodyError : public HttpError {
 public:
  explicit InvalidBodyError(const std::string& message) : HttpError(400, message) {}
  const char* ClassName() const override { return "EInvalidBody"; }
};

// A body the server has no reader for: a media type other than JSON, or JSON that is not an object.
class UnsupportedBodyError : public HttpError {
 public:
  explicit UnsupportedBodyError(const std::string& message) : HttpError(500, message) {}
  const char* ClassName() const override { return "EUnsupportedBody"; }
};

}  // namespace varnek
