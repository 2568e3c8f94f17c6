#pragma once
#include <string>
#include <type_traits>

namespace varnek {

// The shared outcome codes of "Status". Route families name their own codes the same way.
enum class Outcome { kFailure = 0, kSuccess = 1, kWarning = 2 };

template <class E>
concept StatusCode = std::is_enum_v<E>;

// Base of the response bodies. "Status" is a decimal code written as text: "1" success, "0" failure with
// the reason in "Messaggio", "2" success with a warning, empty for the few responses created without one,
// and route-specific codes.
struct Response {
  std::string status;
  std::string message;

  Response() = default;
  template <StatusCode E>
  explicit Response(E code, std::string text = {}) : status(ToText(code)), message(std::move(text)) {}

  template <StatusCode E>
  void SetStatus(E code) {
    status = ToText(code);
  }
  bool IsError() const { return status == ToText(Outcome::kFailure); }
  void SetError(const std::string& text) { Set(Outcome::kFailure, text); }
  bool IsWarning() const { return status == ToText(Outcome::kWarning); }
  void SetWarning(const std::string& text) { Set(Outcome::kWarning, text); }

  template <class V>
  void Fields(V& v) {
    v("Status", status);
    v("Messaggio", message);
  }

  template <StatusCode E>
  static std::string ToText(E code) {
    return std::to_string(static_cast<int>(code));
  }

 private:
  void Set(Outcome code, const std::string& text) {
    status = ToText(code);
    message = text;
  }
};

}  // namespace varnek
