#pragma once
#include <stdexcept>
#include <string>

namespace varnek {

// Base of the failures the server reports: the message is what the client sees.
class EVarnekError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  virtual const char* ClassName() const { return "EVarnekError"; }
};

// A failure reported by the database client library; the message is the library's own text.
class EDatabaseError : public EVarnekError {
 public:
  EDatabaseError(const std::string& message, long sqlCode = 0, long gdsCode = 0)
      : EVarnekError(message), FSqlCode(sqlCode), FGdsCode(gdsCode) {}
  const char* ClassName() const override { return "EDatabaseError"; }
  long SqlCode() const { return FSqlCode; }
  long GdsCode() const { return FGdsCode; }

 private:
  long FSqlCode;
  long FGdsCode;
};

// A failure of the server's own logic (a rule of an operation was not met).
class EOperationError : public EVarnekError {
 public:
  using EVarnekError::EVarnekError;
  const char* ClassName() const override { return "EOperationError"; }
};

}  // namespace varnek
