/*
 * Registers the health and metrics routes. Each handler is wrapped by Exposed, so a peer that the
 * exposure setting does not admit gets a 403 error object before the handler runs. Liveness always
 * answers ok. Readiness tries to open the user database and also reports connection pool counts
 * and outside service call tallies. The metrics page joins the host's request metric families with
 * gauges and counters sampled when the page is asked for. None of these routes asks for a run
 * place, and each lambda captures the sources by value.
 */
#include "app/OpsRoutes.h"

#include <arpa/inet.h>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/TextUtils.h"
#include "host/ErrorAnswers.h"
#include "host/JsonRoutes.h"
#include "host/Metrics.h"

namespace varnek::app {

namespace {

using prometheus::MetricType;
using Clock = std::chrono::system_clock;

constexpr const char* kForbidden = "Forbidden: this endpoint answers clients on the server's own host only";
constexpr size_t kLoggedTextLength = 300;

host::RouteHandler Exposed(settings::Exposure exposure, host::RouteHandler handler) {
  return [exposure, handler = std::move(handler)](const host::Incoming& incoming) {
    // The peer address is tested on every request, so a change in where a client comes from is
    // judged each time.
    if (!Admits(exposure, incoming.peer)) return host::ErrorObjectAnswer(403, kForbidden, "EForbidden");
    return handler(incoming);
  };
}

nlohmann::ordered_json UtcTimeOrNull(const std::optional<Clock::time_point>& time) {
  if (!time) return nullptr;
  // Times are rendered in UTC to whole seconds with a trailing Z; a time that is absent gives JSON
  // null.
  return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(Clock::to_time_t(*time)));
}

// Why it does not open goes to the log only: a readiness answer may reach clients that must not learn paths.
bool UserDatabaseOpens(const settings::Environment& environment) {
  const settings::UserDirectory directory = environment.Directory();
  try {
    // A false return is logged as the settings file being missing; an exception means an open was
    // tried and failed. Both cases answer not ready.
    if (directory.OpenExistingUserDatabase()) return true;
    spdlog::warn("Not ready: {} is missing", directory.SettingsFile());
  } catch (const std::exception& error) {
    // The error text goes through Abbreviated with a limit of 300 before it is logged.
    spdlog::warn("Not ready: the user database does not open: {}", Abbreviated(error.what(), kLoggedTextLength));
  }
  return false;
}

host::Answer Readiness(const OpsSources& sources) {
  const bool ready = UserDatabaseOpens(sources.environment);
  // The counters come from one Stats value taken here, while in-use and idle are asked of the pool
  // separately.
  const db::ConnectionPool::Stats pool = sources.pool.CurrentStats();
  nlohmann::ordered_json services = nlohmann::ordered_json::object();
  for (const http::ServiceCalls& calls : sources.outside.Calls()) {
    services[calls.service] = {{"succeeded", calls.succeeded},
                               {"refused", calls.refused},
                               {"failed", calls.failed},
                               {"lastSuccess", UtcTimeOrNull(calls.last_success)},
                               {"lastFailure", UtcTimeOrNull(calls.last_failure)}};
  }
  // Both "status" and "userDatabase" follow the database test alone; pool and outside-service
  // figures are reported but never make the answer unavailable.
  const nlohmann::ordered_json body = {{"status", ready ? "ok" : "unavailable"},
                                       {"userDatabase", ready ? "ok" : "unavailable"},
                                       {"connectionPool",
                                        {{"enabled", sources.pool.CurrentSettings().enabled},
                                         {"inUse", sources.pool.InUseCount()},
                                         {"idle", sources.pool.IdleCount()},
                                         {"attached", pool.attached},
                                         {"attachFailures", pool.attach_failures},
                                         {"reused", pool.reused},
                                         {"discarded", pool.discarded},
                                         {"expired", pool.expired}}},
                                       {"outsideServices", services}};
  // The HTTP status mirrors the body: 200 when ready, 503 otherwise.
  return host::JsonAnswer(body, ready ? 200 : 503);
}

// The figures kept elsewhere are read as they stand when the metrics are asked for.
std::vector<prometheus::MetricFamily> SampledFamilies(const OpsSources& sources) {
  std::vector<prometheus::MetricFamily> families;
  // Each call makes a family holding one unlabelled sample, read at this moment.
  const auto add = [&families](const char* name, const char* help, MetricType type, double value) {
    families.push_back(host::SampledFamily(name, help, type, {{{}, value}}));
  };
  const http::ServerFigures server = sources.host.Figures();
  add("varnek_http_open_connections", "Open client connections", MetricType::Gauge,
      static_cast<double>(server.open_connections));
  add("varnek_http_requests_in_progress", "Requests read, queued or running", MetricType::Gauge,
      static_cast<double>(server.in_progress));
  add("varnek_http_requests_running", "Routes running on a worker, those waiting on an outside service left out",
      MetricType::Gauge, static_cast<double>(server.running));
  add("varnek_http_requests_waiting_for_place", "Routes waiting for a run place", MetricType::Gauge,
      static_cast<double>(server.waiting_for_place));
  add("varnek_outside_waits", "Routes waiting on an outside service", MetricType::Gauge,
      static_cast<double>(server.outside_waits));
  add("varnek_http_body_bytes_held", "Request body bytes held in memory", MetricType::Gauge,
      static_cast<double>(server.body_bytes));
  add("varnek_http_answer_bytes_held", "Answer bytes held in memory until their clients take them", MetricType::Gauge,
      static_cast<double>(server.answer_bytes));

  const db::ConnectionPool::Stats pool = sources.pool.CurrentStats();
  add("varnek_db_pool_attachments_in_use", "Database attachments lent to routes", MetricType::Gauge,
      static_cast<double>(sources.pool.InUseCount()));
  add("varnek_db_pool_attachments_idle", "Database attachments kept open for the next route", MetricType::Gauge,
      static_cast<double>(sources.pool.IdleCount()));
  add("varnek_db_pool_attaches_total", "New database attachments made", MetricType::Counter,
      static_cast<double>(pool.attached));
  add("varnek_db_pool_attach_failures_total", "Database attachments that could not be made", MetricType::Counter,
      static_cast<double>(pool.attach_failures));
  add("varnek_db_pool_reuses_total", "Borrows served by an attachment kept open", MetricType::Counter,
      static_cast<double>(pool.reused));
  add("varnek_db_pool_discards_total", "Attachments closed after a failed check or a cancelled route",
      MetricType::Counter, static_cast<double>(pool.discarded));
  add("varnek_db_pool_expiries_total", "Idle attachments closed after the pool's time-out", MetricType::Counter,
      static_cast<double>(pool.expired));

  // Each service adds three samples to a single counter family, labelled by service and outcome:
  // success, error_status for refused calls, no_answer for failed ones. Two services thus give six
  // samples.
  std::vector<host::Sample> calls;
  for (const http::ServiceCalls& service : sources.outside.Calls()) {
    calls.push_back({{{"service", service.service}, {"outcome", "success"}}, static_cast<double>(service.succeeded)});
    calls.push_back(
        {{{"service", service.service}, {"outcome", "error_status"}}, static_cast<double>(service.refused)});
    calls.push_back({{{"service", service.service}, {"outcome", "no_answer"}}, static_cast<double>(service.failed)});
  }
  families.push_back(host::SampledFamily("varnek_outside_calls_total",
                                         "Calls to outside services (print service, machine-side service, relays), "
                                         "by service and outcome",
                                         MetricType::Counter, std::move(calls)));
  return families;
}

host::Answer MetricsPage(const OpsSources& sources) {
  // The host's request families come first, and the sampled ones are appended after them in the
  // exposition text.
  std::vector<prometheus::MetricFamily> families = sources.host.Requests().Collect();
  for (prometheus::MetricFamily& family : SampledFamilies(sources)) families.push_back(std::move(family));
  return host::Answer{200, {}, host::kContentTypeMetrics, host::ExpositionText(families)};
}

}  // namespace

void RegisterOpsRoutes(host::RouteTable& table, const OpsSources& sources, const settings::ServerSettings& settings) {
  // A route set to kOff is not added to the table at all; kLocal and kEveryone are told apart per
  // request by Exposed.
  if (settings.health != settings::Exposure::kOff) {
    host::ControllerRoutes health = table.Controller("/health");
    health.Add("GET", "/live", host::kMediaJson,
               Exposed(settings.health,
                       [](const host::Incoming&) {
                         return host::JsonAnswer({{"status", "ok"}});
                       }),
               host::RunPlace::kNone);
    health.Add("GET", "/ready", host::kMediaJson,
               Exposed(settings.health, [sources](const host::Incoming&) { return Readiness(sources); }),
               host::RunPlace::kNone);
  }
  if (settings.metrics != settings::Exposure::kOff) {
    // The empty controller prefix puts the page at "/metrics" from the root.
    host::ControllerRoutes root = table.Controller("");
    root.Add("GET", "/metrics", host::kMediaText,
             Exposed(settings.metrics, [sources](const host::Incoming&) { return MetricsPage(sources); }),
             host::RunPlace::kNone);
  }
}

bool IsLoopbackAddress(std::string_view address) {
  const std::string text(address);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  // Text that parses as neither family, such as a host name or an empty peer, is treated as not
  // loopback.
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
  // Accepts ::1 and IPv4-mapped addresses (::ffff:a.b.c.d) whose IPv4 part starts with 127; byte
  // 12 is the first of those four bytes.
  return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

bool Admits(settings::Exposure exposure, std::string_view peer) {
  switch (exposure) {
    case settings::Exposure::kEveryone:
      return true;
    case settings::Exposure::kLocal:
      return IsLoopbackAddress(peer);
    case settings::Exposure::kOff:
      break;
  }
  // kOff, and any exposure value outside the listed cases, admits no one.
  return false;
}

}  // namespace varnek::app
