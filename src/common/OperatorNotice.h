#pragma once
#include <string>

namespace varnek {

// The settings file every part of the server reads, beside the executable.
inline constexpr const char* kSettingsFileName = "ParametriVarnek.ini";

// Folder of the executable, always ending with a path delimiter. Set once at start.
const std::string& AppFolder();
void SetAppFolder(const std::string& folder);

// A notice meant for the operator at the console: written to the log and to standard output.
void OperatorNotice(const std::string& text);

}  // namespace varnek
