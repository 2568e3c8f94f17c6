// varnek-mkdb DATABASE SCRIPT... : creates a Firebird database (owned by the server's account) and runs
// the SQL scripts on it. Used to build the demo databases from the schema fixtures and demo data.
#include <fstream>
#include <iostream>
#include <sstream>

#include "common/Exceptions.h"
#include "db/ConnectionPool.h"
#include "db/SqlScript.h"
#include "settings/ServerSettings.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: varnek-mkdb DATABASE [SCRIPT...]\n";
    return 2;
  }
  std::vector<std::string> scripts;
  for (int i = 2; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) {
      std::cerr << "cannot read " << argv[i] << "\n";
      return 1;
    }
    std::ostringstream text;
    text << file.rdbuf();
    scripts.push_back(text.str());
  }
  try {
    // The server's account owns the databases it creates, as it must to use them.
    varnek::db::ConnectionPool pool({.enabled = false});
    const varnek::db::Connector connector{&pool, varnek::settings::ServerSettings().Credentials()};
    varnek::db::CreateDatabaseFromScripts(connector, argv[1], scripts);
  } catch (const std::exception& error) {
    std::cerr << argv[1] << ": " << error.what() << "\n";
    return 1;
  }
  return 0;
}
