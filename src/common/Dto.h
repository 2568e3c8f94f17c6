#pragma once
// The vocabulary of the field lists that request and response classes declare:
//
//   struct Scan1Request : Request {
//     std::string barcode, button;
//     template <class V> void Fields(V& v) { Request::Fields(v); v("Barcode", barcode); v("Pulsante", button); }
//   };
//
// Property types: int, int16_t, int64_t, double, bool, std::string, DateTime (ISO 8601 with milliseconds and the
// server's UTC offset; zero is null), a date-only DateTime declared with v("Data", data, kDateOnly) (written
// "yyyy-mm-dd", read from "yyyy-mm-dd" or a full date-time), a nested class with a field list, std::optional of
// such a class (null when absent), and std::vector of any of these.
//
// Declaring a field list needs nothing of JSON: the binding to JSON (common/DtoJson.h) is included only where a
// body is read or written, which keeps the JSON library out of the many units that only name the classes.

namespace varnek {

struct DateOnlyTag {};
inline constexpr DateOnlyTag kDateOnly{};

namespace dto {

// Accepts any field; recognises the classes that have a field list.
struct FieldProbe {
  template <class... A>
  void operator()(const char*, A&...) {}
};

template <class T>
concept HasFields = requires(T& object, FieldProbe& probe) {
  object.Fields(probe);
};

}  // namespace dto
}  // namespace varnek
