#pragma once

namespace varnek::app {

// Reads the settings beside the executable and opens, as the server would but without creating anything, the user
// database and every company archive its users' "Archivio" parameters name. Prints what it found and what fails
// (never a password); returns 0 only when everything opened.
int RunCheck();

}  // namespace varnek::app
