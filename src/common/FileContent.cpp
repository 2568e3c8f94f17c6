/*
 * Reads a whole file into a string, after checking that it is a regular file and that its measured
 * size fits the cap, so an oversized file is refused before any byte is read.
 */
#include "common/FileContent.h"

#include <fmt/printf.h>

#include <filesystem>
#include <fstream>

#include "common/Exceptions.h"

namespace varnek {

namespace {
constexpr const char* kFileNotFound = "File %s non trovato";
constexpr const char* kFileTooLarge = "File %s troppo grande (%d MB, al massimo %d MB)";
constexpr const char* kFileUnreadable = "File %s non leggibile";

}  // namespace

std::string ReadFileInMemory(const std::string& path, std::uintmax_t cap) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) throw OperationError(fmt::sprintf(kFileNotFound, path));
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) throw OperationError(fmt::sprintf(kFileUnreadable, path));
  // Sizes are shown in whole MB, shifted down by 20 bits. With the default cap of 64 MB, a file of
  // 100.5 MB fails with "100 MB, al massimo 64 MB".
  if (size > cap) {
    throw OperationError(
        fmt::sprintf(kFileTooLarge, path, static_cast<long long>(size >> 20), static_cast<long long>(cap >> 20)));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw OperationError(fmt::sprintf(kFileNotFound, path));
  // A file that grows meanwhile is read as it was when measured, so never beyond the cap.
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  // gcount trims the string when the file shrank after it was measured.
  bytes.resize(static_cast<size_t>(in.gcount()));
  if (in.bad()) throw OperationError(fmt::sprintf(kFileUnreadable, path));
  return bytes;
}

}  // namespace varnek
