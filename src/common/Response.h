#pragma once
#include <string>

namespace varnek {

// Base of the response bodies. "Status" is a decimal code written as text: "1" success, "0" failure with
// the reason in "Messaggio", "2" success with a warning, empty for the few responses created without one,
// and route-specific codes.
struct Response {
  std::string status;
  std::string message;

  Response() = default;
  Response(std::string status, std::string message) : status(std::move(status)), message(std::move(message)) {}
  explicit Response(std::string status) : status(std::move(status)) {}
  explicit Response(const char* status) : status(status) {}
  explicit Response(int status) : status(std::to_string(status)) {}

  bool IsError() const { return status == "0"; }
  void SetError(const std::string& message) { Set("0", message); }
  void SetErrore(const std::string& message) { SetError(message); }
  bool IsWarning() const { return status == "2"; }
  void SetWarning(const std::string& message) { Set("2", message); }
  void SetAvviso(const std::string& message) { SetWarning(message); }

  template <class V>
  void Fields(V& v) {
    v("Status", status);
    v("Messaggio", message);
  }

 private:
  void Set(const char* new_status, const std::string& text) {
    status = new_status;
    message = text;
  }
};

}  // namespace varnek
