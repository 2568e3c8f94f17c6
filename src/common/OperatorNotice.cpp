#include "common/OperatorNotice.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <mutex>

namespace varnek {

namespace {
std::mutex g_mutex;
std::string app_folder = "./";
}  // namespace

const std::string& AppFolder() {
  std::lock_guard lock(g_mutex);
  return app_folder;
}

void SetAppFolder(const std::string& folder) {
  std::lock_guard lock(g_mutex);
  app_folder = folder.empty() || folder.back() == '/' ? folder : folder + '/';
}

void OperatorNotice(const std::string& text) {
  spdlog::warn("{}", text);
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

}  // namespace varnek
