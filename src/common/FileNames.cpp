/*
 * Splits, joins and compares file paths written with '/' or '\' as plain text, plus one check on
 * the real file system. Comparisons split both texts with ComponentsOf, which drops empty
 * components. MatchedComponents then counts how many leading components of a path repeat a
 * folder's, ignoring ASCII case. IsUnderFolder and PathBelow both rest on that count, and
 * PathBelow uses each component's end offset to cut the rest out of the original text.
 * IsReallyInside instead resolves links through std::filesystem and compares the resulting paths.
 */
#include "common/FileNames.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "common/TextUtils.h"

namespace varnek {

namespace {

// The components of a path (empty ones, from doubled or trailing delimiters, left out), each with the offset
// just past its end.
struct Component {
  std::string_view text;
  size_t end;
};

std::vector<Component> ComponentsOf(std::string_view path) {
  std::vector<Component> components;
  size_t start = 0;
  // Running i up to size() inclusive treats the end of the text as one more delimiter, so the last
  // component is closed too. For "a//b/" this gives "a" (end 1) and "b" (end 4).
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !IsPathDelimiter(path[i])) continue;
    if (i > start) components.push_back({path.substr(start, i - start), i});
    start = i + 1;
  }
  return components;
}

// The number of leading components of `path` that are the components of `folder`; 0 when the folder is not a
// whole-component prefix (or is empty).
size_t MatchedComponents(std::string_view path, std::string_view folder, std::vector<Component>& path_components) {
  path_components = ComponentsOf(path);
  const std::vector<Component> folder_components = ComponentsOf(folder);
  // A folder with more components than the path cannot contain it, and an empty folder (or "/")
  // has none. This also ensures the front() calls below only reach texts that are not empty.
  if (folder_components.empty() || folder_components.size() > path_components.size()) return 0;
  // An absolute folder matches only an absolute path, and the other way round.
  if (IsPathDelimiter(folder.front()) != IsPathDelimiter(path.front())) return 0;
  // Whole components are compared, so "Foto" never matches "Foto2".
  for (size_t i = 0; i < folder_components.size(); ++i)
    if (!SameText(folder_components[i].text, path_components[i].text)) return 0;
  return folder_components.size();
}

}  // namespace

bool IsPathDelimiter(char c) { return c == '/' || c == '\\'; }

// Cutting at the last '/', '\' or ':' turns "C:\tmp\a.txt" into "a.txt" and "../x" into "x". A
// name ending in a delimiter leaves an empty rest and gives nothing.
std::optional<std::string> PlainFileName(std::string_view name) {
  const size_t last = name.find_last_of("/\\:");
  std::string_view plain = last == std::string_view::npos ? name : name.substr(last + 1);
  if (!IsPlainFileName(plain)) return std::nullopt;
  return std::string(plain);
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 || c == '/' || c == '\\' || c == ':' || c == 127) return false;
  return true;
}

std::string WithTrailingDelimiter(std::string_view folder) {
  std::string result(folder);
  // At most one delimiter is added. An empty folder becomes just '/', so JoinPath("", "a") gives
  // "/a".
  if (result.empty() || !IsPathDelimiter(result.back())) {
    // A folder written only with '\' (as the light log stores Windows folders) keeps that style.
    const bool windows_style = result.find('\\') != std::string::npos && result.find('/') == std::string::npos;
    result += windows_style ? '\\' : kPathDelimiter;
  }
  return result;
}

std::string JoinPath(std::string_view folder, std::string_view name) { return WithTrailingDelimiter(folder) += name; }

std::string FolderOf(std::string_view path) {
  const size_t last = path.find_last_of("/\\");
  // The folder keeps its trailing delimiter: "a/b/c.txt" gives "a/b/".
  return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last + 1));
}

std::string NameOf(std::string_view path) {
  const size_t last = path.find_last_of("/\\");
  return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string ChangeExtension(std::string_view path, std::string_view extension) {
  const size_t name_start = path.find_last_of("/\\") + 1;  // npos + 1 == 0
  const size_t dot = path.rfind('.');
  // A dot before the name part belongs to a folder. So "dir.v1/file" with ".txt" gives
  // "dir.v1/file.txt", not "dir.txt".
  const size_t stem_end = dot != std::string_view::npos && dot >= name_start ? dot : path.size();
  return std::string(path.substr(0, stem_end)) += extension;
}

bool HasParentStep(std::string_view path) {
  for (const Component& component : ComponentsOf(path))
    if (component.text == "..") return true;
  return false;
}

bool LeadsDownOnly(std::string_view relative_path) {
  // Any ':' is refused wherever it sits, so both "C:a" and "a:b" fail.
  if (!relative_path.empty() && IsPathDelimiter(relative_path.front())) return false;
  return relative_path.find(':') == std::string_view::npos && !HasParentStep(relative_path);
}

bool IsReallyInside(const std::string& path, const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  // canonical resolves every link and fails on a path that does not exist, which is where the
  // false for a missing file or folder comes from.
  const fs::path real_folder = fs::canonical(folder, error);
  if (error) return false;
  const fs::path real_path = fs::canonical(path, error);
  if (error) return false;
  // The path is inside only when every component of the folder matched and the path has at least
  // one more, so a folder does not lie inside itself.
  const auto [folder_end, path_rest] =
      std::mismatch(real_folder.begin(), real_folder.end(), real_path.begin(), real_path.end());
  return folder_end == real_folder.end() && path_rest != real_path.end();
}

bool IsUnderFolder(std::string_view path, std::string_view folder) {
  std::vector<Component> components;
  return MatchedComponents(path, folder, components) > 0;
}

std::string PathBelow(std::string_view path, std::string_view folder) {
  std::vector<Component> components;
  const size_t matched = MatchedComponents(path, folder, components);
  // Nothing lies below the folder itself. Otherwise the text after the last matched component is
  // taken: "C:\Foto\2024\a.jpg" under "c:/foto" matches two components ending at offset 7 and
  // gives "2024\a.jpg".
  if (matched == 0 || matched == components.size()) return {};
  std::string_view rest = path.substr(components[matched - 1].end);
  while (!rest.empty() && IsPathDelimiter(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && IsPathDelimiter(rest.back())) rest.remove_suffix(1);
  return std::string(rest);
}

}  // namespace varnek
