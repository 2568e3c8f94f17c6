#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "db/Database.h"

namespace varnek::db {

class Database;

// Splits a script of statements ended by ';' (outside quotes and comments); whole-line "--" comments
// and blank statements are dropped.
std::vector<std::string> SplitSqlScript(std::string_view script);

// Runs every statement of the script, each in its own committed transaction (so that a table created
// by one statement can be used by the next).
void RunSqlScript(Database& database, std::string_view script);

// Creates a database (dialect 3, WIN1252, page size 4096) and runs the scripts on it.
void CreateDatabaseFromScripts(const Connector& connector, const std::string& name,
                               const std::vector<std::string>& scripts);

}  // namespace varnek::db
