#pragma once
#include <string>

#include "common/DateTime.h"
#include "db/Connector.h"
#include "settings/UserDirectory.h"

namespace varnek::settings {

// What every route family is handed at start: the folder of the settings files, how database connections are
// made, and the clock. The settings files themselves are read again by each request, so that a change takes
// effect at the next one.
struct Environment {
  std::string folder;  // with a trailing delimiter
  db::Connector connector;
  DateTime (*now)() = &DateTime::Now;

  std::string SettingsFile() const { return folder + kSettingsFileName; }
  UserDirectory Directory() const { return UserDirectory(folder, connector); }
};

}  // namespace varnek::settings
