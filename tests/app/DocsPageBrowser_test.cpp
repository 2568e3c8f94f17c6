// The page at /docs in a real browser (headless Chromium): it renders, and its "try it" form sends a request to the
// server and shows the answer. A developer's machine without Chromium skips these tests; CI installs it
// (scripts/test) and fails them when it is missing.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "support/DemoServer.h"

namespace varnek::app {
namespace {

using test::DemoServer;

std::string CommandOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    ::pclose(pipe);
  }
  return output;
}

class DocsPageBrowserTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    browser_ = CommandOutput("command -v chromium");
    if (browser_.empty()) return;
    browser_.pop_back();  // the line end
    demo_ = std::make_unique<DemoServer>();
    demo_->Server().Start();
  }
  static void TearDownTestSuite() { demo_.reset(); }

  void SetUp() override {
    if (!browser_.empty()) return;
    if (std::getenv("CI")) FAIL() << "chromium is missing: scripts/test installs it";
    GTEST_SKIP() << "chromium is not installed";
  }

  // Chromium on `address` of the demo server with the given options; its standard output.
  static std::string Browse(const std::string& options, const std::string& address) {
    profile_ = std::make_unique<test::TempDir>();
    const std::string url = "http://127.0.0.1:" + std::to_string(demo_->Server().Port()) + address;
    return CommandOutput("timeout 120 '" + browser_ + "' --headless --no-sandbox --disable-gpu --user-data-dir='" +
                         profile_->Path().string() + "' " + options + " '" + url + "' 2>/dev/null");
  }

  static inline std::string browser_;
  static inline std::unique_ptr<DemoServer> demo_;
  static inline std::unique_ptr<test::TempDir> profile_;
};

TEST_F(DocsPageBrowserTest, PageRendersToAScreenshot) {
  const std::filesystem::path folder = test::BinaryPath("test-output");
  std::filesystem::create_directories(folder);
  const std::filesystem::path shot = folder / "docs.png";
  std::filesystem::remove(shot);
  Browse("--window-size=1280,2400 --screenshot='" + shot.string() + "'", "/docs");
  ASSERT_TRUE(std::filesystem::exists(shot));
  EXPECT_EQ(test::ReadFile(shot).substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_GT(std::filesystem::file_size(shot), 10000u);
}

// The address names the login route and its body: the page sends it on load, and the answer the server gave is in
// the page.
TEST_F(DocsPageBrowserTest, TryItShowsTheLoginAnswer) {
  const nlohmann::json body = {{"Utente", DemoServer::kUser}, {"Password", DemoServer::kPassword}};
  std::string address = "/docs#try=post:/user/login&body=";
  for (unsigned char c : body.dump()) {
    if (std::isalnum(c)) {
      address.push_back(static_cast<char>(c));
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      address.append(escaped);
    }
  }
  const std::string dom = Browse("--virtual-time-budget=20000 --dump-dom", address);
  const size_t section = dom.find("id=\"post:/user/login\"");
  ASSERT_NE(section, std::string::npos) << dom.substr(0, 2000);
  const size_t answer = dom.find("<pre class=\"answer\"", section);
  ASSERT_NE(answer, std::string::npos);
  const std::string shown = dom.substr(answer, dom.find("</pre>", answer) - answer);
  EXPECT_NE(shown.find("data-status=\"200\""), std::string::npos) << shown;
  EXPECT_NE(shown.find("HTTP 200"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\"UserId\": 1"), std::string::npos) << shown;
}

}  // namespace
}  // namespace varnek::app
