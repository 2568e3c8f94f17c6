/*
 * Joins a folder and a name with the delimiter style the folder already uses, and checks that a
 * name cannot leave the folder it is joined to. Both '/' and '\' are treated as delimiters
 * throughout.
 */
#include "common/FilePaths.h"

namespace varnek {

namespace {
bool IsDelimiter(char c) { return c == '/' || c == '\\'; }
}  // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || !IsDelimiter(path.back())) {
    const bool windows_style = path.find('\\') != std::string::npos && path.find('/') == std::string::npos;
    path += windows_style ? '\\' : '/';
  }
  path += name;
  return path;
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    if (IsDelimiter(c) || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace varnek
