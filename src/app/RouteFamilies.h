#pragma once
#include "host/Routes.h"
#include "settings/Environment.h"

namespace varnek::app {

// The route index of the server: the seventeen controllers in their fixed order, each with the routes its
// family registers, wired to the environment the families work in.
host::RouteTable BuildRouteTable(const settings::Environment& environment);

}  // namespace varnek::app
