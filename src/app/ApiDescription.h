#pragma once

namespace varnek::app {

// Writes the API description of the server's route index to standard output (the server does not start, reads
// no settings and opens no database). Returns the exit status.
int PrintApiDocument();

}  // namespace varnek::app
