/*
 * Holds the process-wide application folder behind a mutex and sends each operator notice both to
 * the log and to standard output.
 */
#include "common/AppContext.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <mutex>

namespace varnek {

namespace {
std::mutex gMutex;
std::string gAppFolder = "./";
}  // namespace

const std::string& AppFolder() {
  std::lock_guard lock(gMutex);
  return gAppFolder;
}

void SetAppFolder(const std::string& folder) {
  std::lock_guard lock(gMutex);
  // An empty folder stays empty rather than becoming "/"; "data" becomes "data/".
  gAppFolder = folder.empty() || folder.back() == '/' ? folder : folder + '/';
}

void OperatorNotice(const std::string& text) {
  spdlog::warn("{}", text);
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

}  // namespace varnek
