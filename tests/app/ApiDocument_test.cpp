// docs/openapi.json is the description the server gives of itself: a route or a field list changed without
// writing the file again fails here.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/TestEnvironment.h"

namespace varnek::app {
namespace {

std::string ServerDescription() {
  std::string output;
  const std::string command = "'" + test::BinaryPath("VarnekSrv").string() + "' --openapi";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return output;
}

TEST(ApiDocumentTest, CommittedDescriptionIsTheServers) {
  const std::string described = ServerDescription();
  ASSERT_FALSE(described.empty());
  EXPECT_TRUE(described == test::ReadFile(test::SourcePath("docs/openapi.json")))
      << "docs/openapi.json is not the description the server gives: run ./scripts/openapi";
}

}  // namespace
}  // namespace varnek::app
