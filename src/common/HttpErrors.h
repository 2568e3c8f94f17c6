#pragma once
#include <string>

#include "common/Exceptions.h"

namespace varnek {

// A failure that carries the HTTP status it is answered with (an action may raise one to answer 404, for
// example). Failures of other kinds that escape an action are answered with 500.
class EHttpError : public EVarnekError {
 public:
  EHttpError(int statusCode, const std::string& message) : EVarnekError(message), FStatusCode(statusCode) {}
  const char* ClassName() const override { return "EHttpError"; }
  int StatusCode() const { return FStatusCode; }

 private:
  int FStatusCode;
};

// A request body that cannot be read: empty, not well-formed JSON, or a value of the wrong JSON kind.
class EInvalidBody : public EHttpError {
 public:
  explicit EInvalidBody(const std::string& message) : EHttpError(400, message) {}
  const char* ClassName() const override { return "EInvalidBody"; }
};

// A body the server has no reader for: a media type other than JSON, or JSON that is not an object.
class EUnsupportedBody : public EHttpError {
 public:
  explicit EUnsupportedBody(const std::string& message) : EHttpError(500, message) {}
  const char* ClassName() const override { return "EUnsupportedBody"; }
};

}  // namespace varnek
