#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "common/DateTime.h"

namespace varnek::db {

class Statement;

// ---------------------------------------------------------------------------------------------------------------
// Record fields
// ---------------------------------------------------------------------------------------------------------------

// The first `width` characters of a UTF-8 text (a byte that starts no valid sequence counts as one character).
std::string CutText(std::string_view text, size_t width);

// A text field of a record class: whatever is assigned (by the program or read from a row) is cut to the
// column's width, without notice.
template <size_t Width>
class TextField {
 public:
  static constexpr size_t kWidth = Width;

  TextField() = default;
  explicit TextField(std::string_view text) : text_(CutText(text, Width)) {}
  TextField& operator=(std::string_view text) {
    text_ = CutText(text, Width);
    return *this;
  }

  const std::string& Str() const { return text_; }
  operator const std::string&() const { return text_; }
  bool empty() const { return text_.empty(); }
  size_t size() const { return text_.size(); }

  bool operator==(const TextField&) const = default;
  friend bool operator==(const TextField& field, std::string_view text) { return field.text_ == text; }
  friend std::ostream& operator<<(std::ostream& out, const TextField& field) { return out << field.text_; }

 private:
  std::string text_;
};

// An enumeration stored as fixed values (texts or integers), one per enumerator in declaration order.
// A stored value is compared exactly with each, from the last enumerator to the first; a value that matches
// none reads as the first enumerator.
template <class Enum, class Stored, size_t N>
Enum FromStored(const std::array<Stored, N>& stored, const auto& value) {
  for (size_t i = N; i-- > 0;)
    if (stored[i] == value) return static_cast<Enum>(i);
  return static_cast<Enum>(0);
}

template <class Enum, class Stored, size_t N>
const Stored& ToStored(const std::array<Stored, N>& stored, Enum value) {
  auto index = static_cast<size_t>(value);
  return stored[index < N ? index : 0];
}

// ---------------------------------------------------------------------------------------------------------------
// The write convention of every access class
// ---------------------------------------------------------------------------------------------------------------
// The key is always written; every other empty text, zero number and zero date is written as NULL.
// A record whose key is 0 first takes the next value of its table's generator (TakeKeyIfZero).

void BindKey(Statement& statement, std::string_view name, int64_t key);
void BindOrNull(Statement& statement, std::string_view name, std::string_view text);
template <size_t Width>
void BindOrNull(Statement& statement, std::string_view name, const TextField<Width>& text) {
  BindOrNull(statement, name, std::string_view(text.Str()));
}
void BindOrNull(Statement& statement, std::string_view name, int value);
void BindOrNull(Statement& statement, std::string_view name, int64_t value);
void BindOrNull(Statement& statement, std::string_view name, double value);
// Timestamp parameter; BindDateOrNull for DATE columns.
void BindOrNull(Statement& statement, std::string_view name, DateTime value);
void BindDateOrNull(Statement& statement, std::string_view name, DateTime value);
// Keeps overloads of text and number apart for string literals.
inline void BindOrNull(Statement& statement, std::string_view name, const char* text) {
  BindOrNull(statement, name, std::string_view(text));
}
inline void BindOrNull(Statement& statement, std::string_view name, const std::string& text) {
  BindOrNull(statement, name, std::string_view(text));
}

// Runs a one-value query (a "SELECT GEN_ID(<generator>,1) FROM RDB$DATABASE" prepared by the access class)
// and returns the first column of its row; fails when no row comes back.
int64_t NextGeneratorValue(Statement& generator_query);

// A record not stored yet (key 0) takes the next generator value; the caller's record keeps it.
template <class Key>
void TakeKeyIfZero(Key& key, Statement& generator_query) {
  if (key == 0) key = static_cast<Key>(NextGeneratorValue(generator_query));
}

}  // namespace varnek::db

// Text fields format as their text with fmt::format (fmt::sprintf takes .Str()).
template <size_t Width>
struct fmt::formatter<varnek::db::TextField<Width>> : fmt::formatter<std::string_view> {
  template <class FormatContext>
  auto format(const varnek::db::TextField<Width>& field, FormatContext& context) const {
    return fmt::formatter<std::string_view>::format(field.Str(), context);
  }
};
