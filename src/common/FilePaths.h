#pragma once
// Folders and file names as the management system writes them: its folders may use '\' (Windows) or '/'.
#include <string>
#include <string_view>

namespace varnek {

// The folder, a delimiter unless it already ends with one, then the name. The delimiter added is the one the
// folder uses ('\' for a folder written only with '\', '/' otherwise), so that "C:\Lavori\" and "job.nc" give
// "C:\Lavori\job.nc" and "/srv/lavori" and "job.nc" give "/srv/lavori/job.nc".
std::string JoinPath(std::string_view folder, std::string_view name);

// A name that stays inside the folder it is joined to: not empty, not "." or "..", no '/' or '\', no drive
// (':'), no control characters.
bool IsPlainFileName(std::string_view name);

}  // namespace varnek
