#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace varnek::http {

struct Field {
  std::string name;
  std::string value;
};

// Header fields in arrival order; lookups ignore case.
class Fields {
 public:
  using const_iterator = std::vector<Field>::const_iterator;

  void Add(std::string name, std::string value);
  // The value of the first field of that name, or null.
  const std::string* Find(std::string_view name) const;
  bool Has(std::string_view name) const;
  std::size_t Count(std::string_view name) const;

  const_iterator begin() const { return fields_.begin(); }
  const_iterator end() const { return fields_.end(); }

 private:
  std::vector<Field> fields_;
};

}  // namespace varnek::http
