// The photo upload's own steps against outside tools on the same input, in one run: the thumbnail of a 12 MP
// JPEG against `vipsthumbnail` (package libvips-tools), and Base64 of 20 MiB against coreutils `base64`.
// Also writes the pictures bench/photo_upload sends, among them crafted ones: a few kilobytes of progressive
// JPEG whose header claims a frame whose decoding needs hundreds of megabytes.
// Prints times and ratios; the thumbnail's memory is the growth of the peak resident size of a child process
// that does only that step.
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/Base64.h"
#include "photos/Thumbnail.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Millis(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string Picture(int width, int height, int flags = 0) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
  std::mt19937 random(7);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i / 3 % width) ^ (random() & 31));
  tjhandle encoder = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(encoder, pixels.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, flags);
  std::string result(reinterpret_cast<char*>(jpeg), size);
  tjFree(jpeg);
  tjDestroy(encoder);
  return result;
}

// A small progressive picture whose frame header (SOF2: marker, length, precision, height, width) claims
// width x height.
std::string Crafted(int width, int height) {
  std::string jpeg = Picture(64, 64, TJFLAG_PROGRESSIVE);
  const size_t frame = jpeg.find("\xFF\xC2");
  jpeg[frame + 5] = static_cast<char>(height >> 8);
  jpeg[frame + 6] = static_cast<char>(height & 0xFF);
  jpeg[frame + 7] = static_cast<char>(width >> 8);
  jpeg[frame + 8] = static_cast<char>(width & 0xFF);
  return jpeg;
}

long PeakKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Milliseconds of a shell command, or a negative value when it failed.
double CommandMillis(const std::string& command) {
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  return status == 0 ? Millis(start) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  // "--write-jpeg FILE": only writes the 12 MP picture (for bench/photo_upload).
  if (argc == 3 && std::string(argv[1]) == "--write-jpeg") {
    std::ofstream(argv[2], std::ios::binary) << Picture(4000, 3000);
    return 0;
  }
  // "--write-crafted WIDTH HEIGHT FILE": a crafted picture claiming that size.
  if (argc == 5 && std::string(argv[1]) == "--write-crafted") {
    std::ofstream(argv[4], std::ios::binary) << Crafted(std::atoi(argv[2]), std::atoi(argv[3]));
    return 0;
  }
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const fs::path folder = fs::temp_directory_path() / ("varnek-photo-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path jpeg_file = folder / "photo.jpg";
  std::ofstream(jpeg_file, std::ios::binary) << Picture(4000, 3000);

  // The thumbnail step alone, in a child that reads the file first: its peak growth is the step's memory.
  for (int i = 0; i < rounds; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      const std::string jpeg = ReadAll(jpeg_file);
      const long before = PeakKib();
      const auto start = Clock::now();
      const std::string thumbnail = varnek::photos::MakeThumbnail(jpeg);
      std::printf("thumbnail: %.1f ms, peak growth %.1f MiB (%zu bytes out)\n", Millis(start),
                  (PeakKib() - before) / 1024.0, thumbnail.size());
      std::fflush(stdout);
      _exit(0);
    }
    waitpid(child, nullptr, 0);
  }
  const std::string vips = "vipsthumbnail " + jpeg_file.string() + " -s 180x120 -o " + (folder / "v.jpg").string();
  double vips_total = 0;
  for (int i = 0; i < rounds; ++i) vips_total += CommandMillis(vips + " 2>/dev/null");
  if (vips_total < 0)
    std::printf("vipsthumbnail: not available\n");
  else
    std::printf("vipsthumbnail (whole process): %.1f ms\n", vips_total / rounds);

  std::string bytes(20 << 20, '\0');
  std::mt19937 random(11);
  for (char& c : bytes) c = static_cast<char>(random());
  std::ofstream(folder / "raw.bin", std::ios::binary) << bytes;
  auto start = Clock::now();
  const std::string encoded = varnek::Base64Encode(bytes);
  const double encode_ms = Millis(start);
  start = Clock::now();
  std::string decoded;
  varnek::Base64Decode(encoded, decoded);
  const double decode_ms = Millis(start);
  std::ofstream(folder / "encoded.txt", std::ios::binary) << encoded;
  const double tool_encode = CommandMillis("base64 " + (folder / "raw.bin").string() + " > /dev/null");
  // coreutils decodes its own form (LF line ends; it refuses CR).
  std::system(("base64 " + (folder / "raw.bin").string() + " > " + (folder / "tool.txt").string()).c_str());
  const double tool_decode = CommandMillis("base64 -d " + (folder / "tool.txt").string() + " > /dev/null");
  std::printf("base64 20 MiB: encode %.1f ms (coreutils %.1f ms, %.2f x), decode %.1f ms (coreutils %.1f ms, %.2f x)\n",
              encode_ms, tool_encode, tool_encode / encode_ms, decode_ms, tool_decode, tool_decode / decode_ms);
  fs::remove_all(folder);
  return decoded == bytes ? 0 : 1;
}
