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

// Whether `path` lies in `folder` or below it, compared on whole components without regard to (ASCII) case:
// C:\Foto\2024\a.jpg is under C:\Foto, C:\Foto2\a.jpg is not. An empty folder contains nothing.
bool IsUnderFolder(std::string_view path, std::string_view folder);
// The part of `path` below `folder` (its delimiters as written, none leading or trailing); empty when the path
// is the folder itself or is not under it.
std::string PathBelow(std::string_view path, std::string_view folder);

}  // namespace varnek
