#pragma once
// Files read whole into memory: answered in Base64 inside JSON, or sent on to an outside service. Each is capped,
// so that what one request holds stays bounded whatever lies on disk.
#include <cstdint>
#include <string>

namespace varnek {

inline constexpr std::uintmax_t kMaxFileInMemory = std::uintmax_t{64} << 20;

// The bytes of the regular file at `path`. Fails (OperationError) with "File %s non trovato" when there is none,
// and with "File %s troppo grande (%d MB, al massimo %d MB)" when it holds more than `cap` bytes, before reading it.
std::string ReadFileInMemory(const std::string& path, std::uintmax_t cap = kMaxFileInMemory);

}  // namespace varnek
