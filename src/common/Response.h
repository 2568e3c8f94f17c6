#pragma once
#include <string>

namespace varnek {

// Base of the response bodies. "Status" is a decimal code written as text: "1" success, "0" failure with
// the reason in "Messaggio", "2" success with a warning, empty for the few responses created without one,
// and route-specific codes.
struct TResponse {
  std::string Status;
  std::string Messaggio;

  TResponse() = default;
  TResponse(std::string status, std::string messaggio) : Status(std::move(status)), Messaggio(std::move(messaggio)) {}
  explicit TResponse(std::string status) : Status(std::move(status)) {}
  explicit TResponse(const char* status) : Status(status) {}
  explicit TResponse(int status) : Status(std::to_string(status)) {}

  bool IsError() const { return Status == "0"; }
  void SetError(const std::string& messaggio) { Set("0", messaggio); }
  void SetErrore(const std::string& messaggio) { SetError(messaggio); }
  bool IsWarning() const { return Status == "2"; }
  void SetWarning(const std::string& messaggio) { Set("2", messaggio); }
  void SetAvviso(const std::string& messaggio) { SetWarning(messaggio); }

  template <class V>
  void fields(V& v) {
    v("Status", Status);
    v("Messaggio", Messaggio);
  }

 private:
  void Set(const char* status, const std::string& messaggio) {
    Status = status;
    Messaggio = messaggio;
  }
};

}  // namespace varnek
