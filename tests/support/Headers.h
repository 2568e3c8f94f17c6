#pragma once
#include <strings.h>

#include <map>
#include <string>

namespace varnek::test {

// Header names compared without regard to case, as HTTP does.
struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
using Headers = std::multimap<std::string, std::string, NoCaseLess>;

}  // namespace varnek::test
