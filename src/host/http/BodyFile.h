#pragma once
#include <cstdint>
#include <string>

namespace varnek::http {

// A file sent as the body of an answer: opened by the handler, read from disk as the client takes it, so that an
// answer of any size holds a descriptor and a small buffer rather than the file's bytes. Owns its descriptor.
class BodyFile {
 public:
  BodyFile() = default;
  ~BodyFile();
  BodyFile(BodyFile&& other) noexcept;
  BodyFile& operator=(BodyFile&& other) noexcept;
  BodyFile(const BodyFile&) = delete;
  BodyFile& operator=(const BodyFile&) = delete;

  // The regular file at `path`, open for reading; a closed BodyFile when it cannot be opened or is no regular file.
  static BodyFile Open(const std::string& path);

  bool IsOpen() const { return descriptor_ >= 0; }
  // Its size when it was opened.
  std::uint64_t Size() const { return size_; }
  // Hands the descriptor over to the caller, who closes it; this BodyFile is closed afterwards.
  int Release();

 private:
  void Close();

  int descriptor_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace varnek::http
