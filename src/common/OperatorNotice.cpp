/*
 * Sends the text to the log as a warning and to standard output, flushed at once.
 */
#include "common/OperatorNotice.h"

#include <spdlog/spdlog.h>

#include <cstdio>

namespace varnek {

void OperatorNotice(const std::string& text) {
  spdlog::warn("{}", text);
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

}  // namespace varnek
