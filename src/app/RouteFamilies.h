#pragma once
#include "host/Routes.h"
#include "host/http/Client.h"
#include "settings/Environment.h"

namespace varnek::app {

// What the route families are handed: the environment they work in and the clients of outside services.
struct Services {
  settings::Environment environment;
  http::Client& outside;  // relays, the print service, the machines' services
};

// The route index of the server: the seventeen controllers in their fixed order, each with the routes its
// family registers, wired to the services (which must outlive the table), then the API description of them all
// (/openapi.json, /docs).
host::RouteTable BuildRouteTable(const Services& services);

}  // namespace varnek::app
