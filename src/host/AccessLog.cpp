#include "host/AccessLog.h"

#include <fmt/format.h>

#include "common/TextUtils.h"

namespace varnek::host {

namespace {

constexpr size_t kLoggedPathLength = 200;

// A field of the line as the client sent it: without spaces or controls, so that the line splits on spaces.
std::string LogField(const std::string& text, size_t max_bytes) {
  if (text.empty()) return "-";
  std::string field = Abbreviated(text, max_bytes);
  for (char& c : field) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 0x7f) c = '?';
  }
  return field;
}

}  // namespace

std::string AccessLine(const http::Served& served) {
  const double milliseconds = std::chrono::duration<double, std::milli>(served.duration).count();
  return fmt::format("client={} method={} path={} status={} ms={:.1f} bytes={} id={}", LogField(served.peer, 64),
                     LogField(served.method, 32), LogField(served.path, kLoggedPathLength), served.status, milliseconds,
                     served.bytes_sent, served.request_id);
}

}  // namespace varnek::host
