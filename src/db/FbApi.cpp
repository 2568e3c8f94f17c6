/*
 * Gives access to the Firebird client library's master, util and dispatcher interfaces, and wraps
 * its status object. Status creates an IStatus from the master interface and disposes of it in its
 * destructor. After a call, it turns a failure into a DatabaseError that carries the formatted
 * message, the SQLCODE, the first GDS code, every GDS code, and a flag telling that a value did
 * not fit its column.
 */
#include "db/FbApi.h"

#include <ibase.h>

#include <algorithm>

namespace varnek::db::fb {

Firebird::IMaster* Master() {
  // A function-local static is initialised once, thread-safely, on the first call; later calls
  // reuse that pointer.
  static Firebird::IMaster* master = Firebird::fb_get_master_interface();
  return master;
}

Firebird::IUtil* Util() {
  static Firebird::IUtil* util = Master()->getUtilInterface();
  return util;
}

Firebird::IProvider* Provider() {
  static Firebird::IProvider* provider = Master()->getDispatcher();
  return provider;
}

Status::Status() : status_(Master()->getStatus()), wrapper_(status_) {}

Status::~Status() { status_->dispose(); }

bool Status::Failed() const {
  return (const_cast<Firebird::CheckStatusWrapper&>(wrapper_).getState() & Firebird::IStatus::STATE_ERRORS) != 0;
}

void Status::Check() {
  if (Failed()) throw Error();
}

std::string Status::Message() {
  // Text longer than the buffer is cut by formatStatus to fit.
  char buffer[2048];
  unsigned length = Util()->formatStatus(buffer, sizeof buffer, &wrapper_);
  std::string text(buffer, length);
  std::string result;
  // Line breaks become CRLF and trailing ones are trimmed: "a\nb\n" becomes "a" CRLF "b".
  for (char c : text) {
    if (c == '\n')
      result += "\r\n";
    else
      result += c;
  }
  while (result.size() >= 2 && result.ends_with("\r\n")) result.resize(result.size() - 2);
  return result;
}

DatabaseError Status::Error() {
  const ISC_STATUS* vector = wrapper_.getErrors();
  // The first code counts only when the vector opens with a GDS argument; otherwise it is 0.
  long gds_code = (vector && vector[0] == isc_arg_gds) ? static_cast<long>(vector[1]) : 0;
  long sql_code = vector ? static_cast<long>(isc_sqlcode(vector)) : 0;
  // A bound text that a numeric or date column cannot take (a conversion error) does not fit it either.
  return DatabaseError(Message(), sql_code, gds_code,
                       Mentions(vector, {isc_string_truncation, isc_transliteration_failed, isc_convert_error}),
                       Codes(vector));
}

std::vector<long> Status::Codes(const ISC_STATUS* vector) {
  std::vector<long> codes;
  // Codes come out in vector order, duplicates kept; a string argument spans three slots, so the
  // extra step skips its pointer.
  for (const ISC_STATUS* item = vector; item && *item != isc_arg_end; item += 2) {
    if (*item == isc_arg_cstring)
      ++item;
    else if (*item == isc_arg_gds)
      codes.push_back(static_cast<long>(item[1]));
  }
  return codes;
}

bool Status::Mentions(const ISC_STATUS* vector, std::initializer_list<ISC_STATUS> codes) {
  // The vector is a list of (argument kind, value) pairs, ended by isc_arg_end; strings take one value.
  for (const ISC_STATUS* item = vector; item && *item != isc_arg_end; item += 2) {
    if (*item == isc_arg_cstring)
      ++item;  // length, then the pointer
    else if (*item == isc_arg_gds && std::find(codes.begin(), codes.end(), item[1]) != codes.end())
      return true;
  }
  return false;
}

}  // namespace varnek::db::fb
