#pragma once
#include <string_view>

#include "db/ConnectionPool.h"
#include "host/HttpHost.h"
#include "host/Routes.h"
#include "host/http/Client.h"
#include "settings/Environment.h"
#include "settings/ServerSettings.h"

namespace varnek::app {

// What the operations endpoints report on; everything must outlive the route table.
struct OpsSources {
  const host::HttpHost& host;
  const db::ConnectionPool& pool;
  const http::Client& outside;
  settings::Environment environment;
};

// The endpoints of those who install and watch the server, each as the settings expose it ("Salute", "Metriche"):
// GET /health/live (the process serves), GET /health/ready (the user database opens, with the pool's and the outside
// services' figures; 503 when it does not open) and GET /metrics (the Prometheus text format). They need no run
// place, so they answer while every run place is taken.
void RegisterOpsRoutes(host::RouteTable& table, const OpsSources& sources, const settings::ServerSettings& settings);

// A loopback address of either family (127.0.0.0/8, ::1, and 127.0.0.0/8 mapped into IPv6).
bool IsLoopbackAddress(std::string_view address);

// Whether a client at `peer` may reach an endpoint exposed so (kOff: nobody).
bool Admits(settings::Exposure exposure, std::string_view peer);

}  // namespace varnek::app
