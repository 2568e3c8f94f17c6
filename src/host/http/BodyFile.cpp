/*
 * Wraps a read-only descriptor with its size and closes it on destruction unless Release hands it
 * away. Moves leave the source at -1 with size 0, so a descriptor is closed by one object only.
 */
#include "host/http/BodyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace varnek::http {

BodyFile::~BodyFile() { Close(); }

BodyFile::BodyFile(BodyFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), size_(std::exchange(other.size_, 0)) {}

BodyFile& BodyFile::operator=(BodyFile&& other) noexcept {
  if (this != &other) {
    Close();
    descriptor_ = std::exchange(other.descriptor_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

BodyFile BodyFile::Open(const std::string& path) {
  BodyFile file;
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return file;
  struct stat status {};
  // Directories, devices and pipes are refused here and their descriptor closed, so an open
  // BodyFile's size is a file length.
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return file;
  }
  file.descriptor_ = descriptor;
  file.size_ = static_cast<std::uint64_t>(status.st_size);
  return file;
}

int BodyFile::Release() {
  size_ = 0;
  return std::exchange(descriptor_, -1);
}

void BodyFile::Close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  size_ = 0;
}

}  // namespace varnek::http
