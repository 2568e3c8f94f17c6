#pragma once
// Access to the Firebird client's object API: the master interface, status checking and
// the conversion of the client's failures into DatabaseError.
#include <firebird/Interface.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "common/Exceptions.h"

namespace varnek::db::fb {

Firebird::IMaster* Master();
Firebird::IUtil* Util();
Firebird::IProvider* Provider();

// A status object for one call sequence; Check() throws DatabaseError when the last call failed.
class Status {
 public:
  Status();
  ~Status();
  Status(const Status&) = delete;
  Status& operator=(const Status&) = delete;

  Firebird::CheckStatusWrapper* operator&() { return &wrapper_; }
  void Check();
  bool Failed() const;
  void Clear() { wrapper_.init(); }
  // The client's message for the current error, lines separated by CR LF.
  std::string Message();
  DatabaseError Error();

 private:
  // Whether the status vector holds one of the codes.
  static bool Mentions(const ISC_STATUS* vector, std::initializer_list<ISC_STATUS> codes);
  static std::vector<long> Codes(const ISC_STATUS* vector);

  Firebird::IStatus* status_;
  Firebird::CheckStatusWrapper wrapper_;
};

}  // namespace varnek::db::fb
