/*
 * Picks between running the server and one of the one-shot options listed below; whichever runs,
 * its return value becomes the process exit status.
 */
#include <cstdio>
#include <string_view>

#include "app/ApiDescription.h"
#include "app/Check.h"
#include "app/Server.h"
#include "app/Version.h"

namespace {

// A command-line option: the whole command line is the option alone; without one the server runs.
struct Option {
  std::string_view name;
  std::string_view help;
  int (*run)();
};

int PrintVersion() {
  std::fputs(varnek::app::VersionReport().c_str(), stdout);
  return 0;
}

// Options are matched on the whole argument. Adding an entry here both dispatches it and lists it
// in the usage text.
constexpr Option kOptions[] = {
    {"--check", "open the settings' databases, say what fails, and exit (0: everything opened)", varnek::app::RunCheck},
    {"--version", "print the version and the libraries' versions", PrintVersion},
    {"--openapi", "print the API description (OpenAPI 3.1) and exit", varnek::app::PrintApiDocument},
};

int Usage(const char* program) {
  std::fprintf(stderr, "usage: %s [option]\nWithout an option the server runs. Options:\n", program);
  for (const Option& option : kOptions) {
    // The precision given with %.*s bounds each string_view, which need not end in a terminating
    // zero.
    std::fprintf(stderr, "  %-12.*s %.*s\n", static_cast<int>(option.name.size()), option.name.data(),
                 static_cast<int>(option.help.size()), option.help.data());
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) return varnek::app::RunServer();
  for (const Option& option : kOptions) {
    // Two or more arguments, or an unknown one, fall through to Usage, which exits with 2.
    if (argc == 2 && option.name == argv[1]) return option.run();
  }
  return Usage(argv[0]);
}
