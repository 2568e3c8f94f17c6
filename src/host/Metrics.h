#pragma once
#include <prometheus/labels.h>
#include <prometheus/metric_family.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace varnek::host {

// The text exposition format (version 0.0.4) that Prometheus scrapes.
inline constexpr const char* kContentTypeMetrics = "text/plain; version=0.0.4; charset=utf-8";

// The route label of the requests no route served: whatever paths clients make up count under this one label, so
// that they cannot multiply the series.
inline constexpr const char* kOtherRoute = "other";

// Requests answered, by route (its path in the route index) and status, and how long they took, by route.
// Thread-safe.
class RequestMetrics {
 public:
  RequestMetrics();
  ~RequestMetrics();
  RequestMetrics(const RequestMetrics&) = delete;
  RequestMetrics& operator=(const RequestMetrics&) = delete;

  void Record(const std::string& route, int status, std::chrono::steady_clock::duration duration);
  std::vector<prometheus::MetricFamily> Collect() const;

 private:
  struct Families;
  std::unique_ptr<Families> families_;
};

// One sample of a figure kept elsewhere (a pool's count, a server's gauge), read when the metrics are asked for.
struct Sample {
  prometheus::Labels labels;
  double value = 0;
};

prometheus::MetricFamily SampledFamily(const std::string& name, const std::string& help, prometheus::MetricType type,
                                       std::vector<Sample> samples);

// The families in the text exposition format: each with its HELP and TYPE lines, label values escaped.
std::string ExpositionText(const std::vector<prometheus::MetricFamily>& families);

}  // namespace varnek::host
