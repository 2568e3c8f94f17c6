// The private Firebird server of the tests and the demo stops only the process it started: a workstation running
// the tests may serve real databases with a Firebird server of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TestEnvironment.h"

namespace varnek::test {
namespace {

namespace fs = std::filesystem;

// A process named like a Firebird server, running until killed.
pid_t StartProcessNamedFirebird(const fs::path& folder) {
  const fs::path program = folder / "firebird";
  fs::copy_file("/bin/sleep", program);
  std::string path = program.string(), seconds = "300";
  char* argv[] = {path.data(), seconds.data(), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
  return pid;
}

bool StillRunning(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == 0;
}

TEST(FirebirdServerScript, StopLeavesEveryServerItDidNotStart) {
  TempDir build;
  const pid_t other_server = StartProcessNamedFirebird(build.Path());
  ASSERT_GT(other_server, 0);
  // The pid file even names it, as when the script's own server ended and its id went to another process.
  WriteFile(build.Path() / "firebird-server" / "firebird.pid", std::to_string(other_server) + "\n");
  const std::string command =
      "BUILD_DIR='" + build.Path().string() + "' '" + SourcePath("scripts/firebird-server").string() + "' stop";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  EXPECT_TRUE(StillRunning(other_server)) << "the script stopped a server it did not start";
  EXPECT_FALSE(fs::exists(build.Path() / "firebird-server" / "firebird.pid"));
  kill(other_server, SIGKILL);
  waitpid(other_server, nullptr, 0);
}

}  // namespace
}  // namespace varnek::test
