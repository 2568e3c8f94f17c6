#pragma once
#include <string>

#include "db/Database.h"

namespace varnek::app {

// The process: start-up in the executable's folder, serving until Escape or a stop signal, shutdown.
// Returns the exit status (0 after a regular stop, 1 when start-up or listening failed).
int RunServer();

// Makes sure the viewer command queue exists in the user database: each statement in one plain transaction,
// each failure ignored (the objects exist already), committed at the end.
void BootstrapViewerSchema(db::Database& database);

// The folder of the running executable, with a trailing delimiter.
std::string ExecutableFolder();

}  // namespace varnek::app
