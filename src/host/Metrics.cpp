/*
 * Counts answered requests and times them per route in a registry private to each RequestMetrics.
 * It also builds families from samples read elsewhere and serializes families into the text format
 * Prometheus scrapes. Record feeds the two owned families, and Collect snapshots them for
 * ExpositionText, together with any SampledFamily results.
 */
#include "host/Metrics.h"

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <sstream>

namespace varnek::host {

namespace {

// From a connection test's millisecond to a route given up on at its limit.
const prometheus::Histogram::BucketBoundaries kDurationBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                                                                  0.25,  0.5,    1,     2.5,  5,     10};

}  // namespace

// Kept behind a pointer so the header needs only the prometheus label and family types. The family
// references stay valid because they live in the registry.
struct RequestMetrics::Families {
  prometheus::Registry registry;
  prometheus::Family<prometheus::Counter>& requests = prometheus::BuildCounter()
                                                          .Name("varnek_http_requests_total")
                                                          .Help("Requests answered, by route and status")
                                                          .Register(registry);
  prometheus::Family<prometheus::Histogram>& durations =
      prometheus::BuildHistogram()
          .Name("varnek_http_request_duration_seconds")
          .Help("Time from a request's first byte until its answer was written, by route")
          .Register(registry);
};

RequestMetrics::RequestMetrics() : families_(std::make_unique<Families>()) {}

RequestMetrics::~RequestMetrics() = default;

void RequestMetrics::Record(const std::string& route, int status, std::chrono::steady_clock::duration duration) {
  // Family::Add returns the series already made for a label set seen before, so repeated calls for
  // one route and status increment one counter. Every histogram series gets the same buckets.
  families_->requests.Add({{"route", route}, {"status", std::to_string(status)}}).Increment();
  // The duration is turned into fractional seconds: 1500 ms is observed as 1.5 and lands in the
  // 2.5 bucket.
  families_->durations.Add({{"route", route}}, kDurationBuckets)
      .Observe(std::chrono::duration<double>(duration).count());
}

std::vector<prometheus::MetricFamily> RequestMetrics::Collect() const { return families_->registry.Collect(); }

prometheus::MetricFamily SampledFamily(const std::string& name, const std::string& help, prometheus::MetricType type,
                                       std::vector<Sample> samples) {
  prometheus::MetricFamily family{name, help, type, {}};
  for (Sample& sample : samples) {
    prometheus::ClientMetric metric;
    for (auto& [label, value] : sample.labels) metric.label.push_back({label, value});
    // Counter types fill the counter value, and every other type is written as a gauge.
    if (type == prometheus::MetricType::Counter)
      metric.counter.value = sample.value;
    else
      metric.gauge.value = sample.value;
    family.metric.push_back(std::move(metric));
  }
  return family;
}

std::string ExpositionText(const std::vector<prometheus::MetricFamily>& families) {
  std::ostringstream text;
  prometheus::TextSerializer().Serialize(text, families);
  return text.str();
}

}  // namespace varnek::host
