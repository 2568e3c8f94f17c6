#include "app/ApiDescription.h"

#include <cstdio>
#include <string>

#include "app/RouteFamilies.h"
#include "app/Server.h"
#include "host/ApiDocument.h"

namespace varnek::app {

int PrintApiDocument() {
  // The families only keep what they are handed when they register: no route runs here.
  http::Client outside;
  const Services services{settings::Environment{ExecutableFolder(), db::Connector{}}, outside};
  const std::string document = host::ApiDocument(BuildRouteTable(services)).dump(2) + "\n";
  return std::fputs(document.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
}

}  // namespace varnek::app
