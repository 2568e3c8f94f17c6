#pragma once
// File and folder names as the archives write them: folders configured on Windows machines ("C:\Foto") or on
// this server ("/srv/foto"); both delimiters are understood, and new paths are built with this system's own.
#include <optional>
#include <string>
#include <string_view>

namespace varnek {

inline constexpr char kPathDelimiter = '/';

bool IsPathDelimiter(char c);

// The name a client sent, reduced to a plain file name: the text after the last '/', '\' or ':' (so no folder,
// drive or absolute path survives). Nothing when what is left cannot name a file in a folder: empty, "." or
// "..", or holding control characters.
std::optional<std::string> PlainFileName(std::string_view name);
// True when the name is already a plain file name (PlainFileName would give it back unchanged).
bool IsPlainFileName(std::string_view name);

// The folder with one trailing delimiter (none added when it already ends with one): '\' for a folder written
// only with '\' ("C:\Lavori" and "job.nc" give "C:\Lavori\job.nc"), this system's own otherwise.
std::string WithTrailingDelimiter(std::string_view folder);
// The folder, a delimiter and the name.
std::string JoinPath(std::string_view folder, std::string_view name);
// The folder part of a file name, with its trailing delimiter; empty when it has none.
std::string FolderOf(std::string_view path);
// The name part of a file name.
std::string NameOf(std::string_view path);
// The name with its extension (from its last '.', within the name part) replaced by `extension`, which
// includes its dot; appended when the name has none.
std::string ChangeExtension(std::string_view path, std::string_view extension);

// Whether a component of the path is "..".
bool HasParentStep(std::string_view path);
// Whether a relative path leads only down from where it starts: no leading delimiter, no drive or other ':', no
// ".." component ("2024/a" does, "../a", "/a", "C:a" and "a/../../b" do not). An empty path does.
bool LeadsDownOnly(std::string_view relative_path);
// Whether the file or folder at `path` lies inside `folder` once every link of both is resolved: a link inside a
// folder that points out of it is outside. False when either does not exist.
bool IsReallyInside(const std::string& path, const std::string& folder);

// Whether `path` lies in `folder` or below it, compared on whole components without regard to (ASCII) case:
// C:\Foto\2024\a.jpg is under C:\Foto, C:\Foto2\a.jpg is not. An empty folder contains nothing.
bool IsUnderFolder(std::string_view path, std::string_view folder);
// The part of `path` below `folder` (its delimiters as written, none leading or trailing); empty when the path
// is the folder itself or is not under it.
std::string PathBelow(std::string_view path, std::string_view folder);

}  // namespace varnek
