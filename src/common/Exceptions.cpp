/*
 * Gives a failure's kind name for reports: the server's own Error classes give their ClassName(),
 * and any other exception gives its C++ type name.
 */
#include "common/Exceptions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace varnek {

std::string KindName(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Error*>(&error)) return own->ClassName();
  const char* mangled = typeid(error).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  // Falls back to the raw type name when demangling fails.
  return status == 0 && name ? name.get() : mangled;
}

}  // namespace varnek
