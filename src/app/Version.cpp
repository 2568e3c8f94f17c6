/*
 * Assembles a multi-line text naming the build's own version and source revision and the versions
 * of the libraries it links. Most library versions are taken from compile-time macros. The
 * Firebird client's version is read from the loaded library at run time. Dotted splits the packed
 * integer macros into major.minor.patch.
 */
#include "app/Version.h"

#include <fmt/core.h>
#include <ibase.h>
#include <jconfig.h>
#include <spdlog/version.h>

#include <boost/version.hpp>
#include <nlohmann/json.hpp>

#include "host/http/Server.h"

namespace varnek::app {

namespace {

// Joins the three parts with dots, without padding.
std::string Dotted(int major, int minor, int patch) { return fmt::format("{}.{}.{}", major, minor, patch); }

std::string FirebirdClientVersion() {
  // Zero-filled so the text stays terminated. The version comes from the client library actually
  // loaded, which can differ from the headers built against.
  char text[256] = {};
  isc_get_client_version(text);
  return text;
}

}  // namespace

std::string VersionReport() {
  std::string report =
      fmt::format("VarnekSrv {} ({}), version text \"{}\"\n", VARNEK_VERSION, VARNEK_REVISION, kVersionText);
  // BOOST_VERSION packs major*100000 + minor*100 + patch.
  report += fmt::format("Boost {}\n", Dotted(BOOST_VERSION / 100000, BOOST_VERSION / 100 % 1000, BOOST_VERSION % 100));
  report += fmt::format("Firebird client {}\n", FirebirdClientVersion());
  report += fmt::format("nlohmann-json {}\n",
                        Dotted(NLOHMANN_JSON_VERSION_MAJOR, NLOHMANN_JSON_VERSION_MINOR, NLOHMANN_JSON_VERSION_PATCH));
  report += fmt::format("spdlog {}\n", Dotted(SPDLOG_VER_MAJOR, SPDLOG_VER_MINOR, SPDLOG_VER_PATCH));
  // FMT_VERSION packs major*10000 + minor*100 + patch.
  report += fmt::format("fmt {}\n", Dotted(FMT_VERSION / 10000, FMT_VERSION / 100 % 100, FMT_VERSION % 100));
  report += fmt::format("{}\n", http::TlsLibraryVersion());
  // LIBJPEG_TURBO_VERSION_NUMBER packs major*1000000 + minor*1000 + patch.
  report += fmt::format("libjpeg-turbo {}\n",
                        Dotted(LIBJPEG_TURBO_VERSION_NUMBER / 1000000, LIBJPEG_TURBO_VERSION_NUMBER / 1000 % 1000,
                               LIBJPEG_TURBO_VERSION_NUMBER % 1000));
  return report;
}

}  // namespace varnek::app
