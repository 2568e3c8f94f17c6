#pragma once
#include <string>

namespace varnek::app {

// The program's version text, as the console shows it at start.
inline constexpr const char* kVersionText = "13/11/2025 - 1";

// The build's version (the project's, and the source revision it was configured from) and the versions of the
// libraries it runs on, one per line.
std::string VersionReport();

}  // namespace varnek::app
