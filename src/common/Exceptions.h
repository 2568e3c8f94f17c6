#pragma once
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnek {

// Base of the failures the server reports: the message is what the client sees.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  virtual const char* ClassName() const { return "EVarnekError"; }
};

// A failure reported by the database client library; the message is the library's own text.
class DatabaseError : public Error {
 public:
  DatabaseError(const std::string& message, long sql_code = 0, long gds_code = 0, bool value_does_not_fit = false,
                std::vector<long> all_codes = {})
      : Error(message),
        sql_code_(sql_code),
        gds_code_(gds_code),
        value_does_not_fit_(value_does_not_fit),
        all_codes_(std::move(all_codes)) {}
  const char* ClassName() const override { return "EDatabaseError"; }
  long SqlCode() const { return sql_code_; }
  long GdsCode() const { return gds_code_; }
  // A value (usually a bound text) that its column or parameter cannot hold: too long, or outside its
  // character set.
  bool ValueDoesNotFit() const { return value_does_not_fit_; }
  // Whether the engine's report names the code anywhere, not only first.
  bool Mentions(long gds_code) const {
    return gds_code == gds_code_ || std::find(all_codes_.begin(), all_codes_.end(), gds_code) != all_codes_.end();
  }

 private:
  long sql_code_;
  long gds_code_;
  bool value_does_not_fit_;
  std::vector<long> all_codes_;
};

// A failure of the server's own logic (a rule of an operation was not met).
class OperationError : public Error {
 public:
  using Error::Error;
  const char* ClassName() const override { return "EOperationError"; }
};

// Runs `work`; a failure is raised again as an OperationError with `prefix` in front of its message (the prefix
// is taken as it is: format it first, since the message may hold a '%' of its own).
template <class Work>
void WithMessagePrefix(const std::string& prefix, Work&& work) {
  try {
    work();
  } catch (const std::exception& failure) {
    throw OperationError(prefix + failure.what());
  }
}

// The kind name of a failure as reports show it: ClassName() for the server's own failures, the C++ type name
// otherwise.
std::string KindName(const std::exception& error);

}  // namespace varnek
