#pragma once
// Folders as the management system writes them: with either delimiter, Windows' or ours.
#include <string>

namespace varnek::warehouse {

inline bool IsPathDelimiter(char c) { return c == '/' || c == '\\'; }

// The folder with a delimiter at its end ('/' when it has none); an empty folder stays empty.
inline std::string WithTrailingDelimiter(std::string folder) {
  if (!folder.empty() && !IsPathDelimiter(folder.back())) folder += '/';
  return folder;
}

}  // namespace varnek::warehouse
