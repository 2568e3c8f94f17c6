#include <string_view>

#include "app/ApiDescription.h"
#include "app/Server.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--openapi") return varnek::app::PrintApiDocument();
  return varnek::app::RunServer();
}
