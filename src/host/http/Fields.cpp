/*
 * Keeps header fields in a vector in arrival order; lookups walk it from the start, comparing
 * names without case.
 */
#include "host/http/Fields.h"

#include <algorithm>

#include "host/http/detail/Text.h"

namespace varnek::http {

void Fields::Add(std::string name, std::string value) { fields_.push_back({std::move(name), std::move(value)}); }

// The first match wins; the pointer is invalidated by a later Add.
const std::string* Fields::Find(std::string_view name) const {
  for (const Field& field : fields_) {
    if (detail::EqualsIgnoringCase(field.name, name)) return &field.value;
  }
  return nullptr;
}

bool Fields::Has(std::string_view name) const { return Find(name) != nullptr; }

// Counts every match, so two Content-Length fields give 2.
std::size_t Fields::Count(std::string_view name) const {
  return std::count_if(fields_.begin(), fields_.end(),
                       [name](const Field& field) { return detail::EqualsIgnoringCase(field.name, name); });
}

}  // namespace varnek::http
