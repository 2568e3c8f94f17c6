#include "photos/Thumbnail.h"

#include <turbojpeg.h>

// jpeglib.h expects size_t and FILE to be declared before it.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace varnek::photos {

namespace {

constexpr int kQuality = 85;
constexpr int kChannels = 3;           // RGB
constexpr unsigned kScaleEighths = 8;  // the decoder scales by n/8

// Decodes running at once: a slot each and their bytes of the shared budget, handed out in arrival order so
// that a large decode is not passed over for ever by smaller ones.
class DecodeGate {
 public:
  void Enter(size_t bytes) {
    std::unique_lock lock(mutex_);
    const uint64_t ticket = next_ticket_++;
    changed_.wait(lock, [&] {
      return ticket == serving_ && running_ < kConcurrentDecodes && bytes_in_use_ + bytes <= kDecodeBudget;
    });
    ++serving_;
    ++running_;
    bytes_in_use_ += bytes;
    changed_.notify_all();
  }
  void Leave(size_t bytes) {
    {
      std::lock_guard lock(mutex_);
      --running_;
      bytes_in_use_ -= bytes;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t next_ticket_ = 0;
  uint64_t serving_ = 0;
  int running_ = 0;
  size_t bytes_in_use_ = 0;
};

// One budget for the whole process: it bounds what the process allocates, whichever request decodes.
DecodeGate& SharedDecodeGate() {
  static DecodeGate gate;
  return gate;
}

class GatePass {
 public:
  explicit GatePass(size_t bytes) : bytes_(bytes) { SharedDecodeGate().Enter(bytes_); }
  // The decode's memory goes back to the system before the next one takes its share: freed blocks below the
  // allocator's mapping threshold stay with the thread's arena otherwise, and every worker thread would keep
  // the largest decode it ever ran.
  ~GatePass() {
    malloc_trim(0);
    SharedDecodeGate().Leave(bytes_);
  }
  GatePass(const GatePass&) = delete;
  GatePass& operator=(const GatePass&) = delete;

 private:
  size_t bytes_;
};

// libjpeg reports a fatal error through error_exit, which must not return: it jumps back into the step that
// called the library (Guarded), which throws the library's message from there.
struct ErrorTrap {
  jpeg_error_mgr manager;  // first member: libjpeg hands back its address as the whole trap
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

void JumpBack(j_common_ptr info) {
  ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(info->err);
  info->err->format_message(info, trap->message);
  std::longjmp(trap->jump, 1);
}

// Warnings (a truncated file, a corrupt segment) leave a usable picture: they neither stop nor print.
void IgnoreMessage(j_common_ptr) {}

size_t RoundUp(size_t value, size_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// A picture read through libjpeg's own interface, which, unlike TurboJPEG's, tells after the header what a
// decode will allocate: a progressive (or otherwise multi-scan) picture is decoded into coefficient buffers for
// the whole frame the header claims, however small the output.
class JpegReader {
 public:
  explicit JpegReader(std::string_view jpeg) {
    info_.err = jpeg_std_error(&trap_.manager);
    trap_.manager.error_exit = JumpBack;
    trap_.manager.output_message = IgnoreMessage;
    Guarded("JPEG decoder not available", [this] { jpeg_create_decompress(&info_); });
    // A second bound, on whatever the check below does not foresee: no backing store, so the decode fails.
    info_.mem->max_memory_to_use = static_cast<long>(kDecodeBudget);
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
    Guarded("Not a JPEG picture", [&] {
      jpeg_mem_src(&info_, bytes, static_cast<unsigned long>(jpeg.size()));
      jpeg_read_header(&info_, TRUE);
    });
  }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  PictureSize Size() const { return {static_cast<int>(info_.image_width), static_cast<int>(info_.image_height)}; }

  // Chooses the smallest scale that still covers `target`, RGB output.
  void ScaleToCover(PictureSize target) {
    unsigned eighths = 1;
    auto scaled = [&](unsigned dimension) { return (dimension * eighths + kScaleEighths - 1) / kScaleEighths; };
    while (eighths < kScaleEighths && (scaled(info_.image_width) < static_cast<unsigned>(target.width) ||
                                       scaled(info_.image_height) < static_cast<unsigned>(target.height)))
      ++eighths;
    info_.scale_num = eighths;
    info_.scale_denom = kScaleEighths;
    info_.out_color_space = JCS_RGB;
    info_.dct_method = JDCT_IFAST;
    Guarded("JPEG decoding failed", [this] { jpeg_calc_output_dimensions(&info_); });
  }
  PictureSize OutputSize() const {
    return {static_cast<int>(info_.output_width), static_cast<int>(info_.output_height)};
  }

  // What decoding at the chosen scale allocates beyond the library's small working rows: the output frame,
  // and for a picture in several scans the coefficients of every block of every component.
  size_t DecodeBytes() const {
    size_t bytes = size_t{info_.output_width} * info_.output_height * kChannels;
    if (info_.progressive_mode || info_.comps_in_scan < info_.num_components)
      for (int c = 0; c < info_.num_components; ++c) {
        const jpeg_component_info& component = info_.comp_info[c];
        bytes += RoundUp(component.width_in_blocks, component.h_samp_factor) *
                 RoundUp(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
      }
    return bytes;
  }

  // Decodes into `pixels`, which holds the output frame (OutputSize, RGB). The decoder's buffers are released
  // when it returns, also on failure.
  void Decode(std::vector<unsigned char>& pixels) {
    const size_t stride = size_t{info_.output_width} * kChannels;
    try {
      Guarded("JPEG decoding failed", [&] {
        jpeg_start_decompress(&info_);
        while (info_.output_scanline < info_.output_height) {
          JSAMPROW row = &pixels[info_.output_scanline * stride];
          jpeg_read_scanlines(&info_, &row, 1);
        }
        jpeg_finish_decompress(&info_);
      });
    } catch (...) {
      jpeg_abort_decompress(&info_);
      throw;
    }
  }

 private:
  // Runs a step of library calls. The step must hold no object with a destructor: a library error leaves it
  // by a jump, not by unwinding.
  template <class Step>
  void Guarded(const char* what, Step&& step) {
    if (setjmp(trap_.jump) != 0) throw std::runtime_error(std::string(what) + ": " + trap_.message);
    step();
  }

  // Destroyed even when the constructor fails; a structure never created (all zero) is left alone.
  struct Library {
    jpeg_decompress_struct info{};
    Library() = default;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library() { jpeg_destroy_decompress(&info); }
  };
  ErrorTrap trap_;
  Library library_;
  jpeg_decompress_struct& info_ = library_.info;
};

// Area-averaging reduction of an RGB image to a size no larger than it.
std::vector<unsigned char> Reduce(const std::vector<unsigned char>& pixels, PictureSize from, PictureSize to) {
  std::vector<unsigned char> out(static_cast<size_t>(to.width) * to.height * kChannels);
  for (int y = 0; y < to.height; ++y) {
    const int y0 = static_cast<int>(static_cast<long long>(y) * from.height / to.height);
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * from.height / to.height));
    for (int x = 0; x < to.width; ++x) {
      const int x0 = static_cast<int>(static_cast<long long>(x) * from.width / to.width);
      const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * from.width / to.width));
      unsigned sum[kChannels] = {0, 0, 0};
      for (int sy = y0; sy < y1; ++sy) {
        const unsigned char* row = &pixels[(static_cast<size_t>(sy) * from.width + x0) * kChannels];
        for (int sx = x0; sx < x1; ++sx, row += kChannels)
          for (int c = 0; c < kChannels; ++c) sum[c] += row[c];
      }
      const unsigned area = static_cast<unsigned>((y1 - y0) * (x1 - x0));
      unsigned char* target = &out[(static_cast<size_t>(y) * to.width + x) * kChannels];
      for (int c = 0; c < kChannels; ++c) target[c] = static_cast<unsigned char>((sum[c] + area / 2) / area);
    }
  }
  return out;
}

struct HandleCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

std::string Encode(const std::vector<unsigned char>& pixels, PictureSize size) {
  Handle encoder(tjInitCompress());
  if (!encoder) throw std::runtime_error("TurboJPEG encoder not available");
  unsigned char* encoded = nullptr;
  unsigned long encoded_size = 0;
  if (tjCompress2(encoder.get(), pixels.data(), size.width, 0, size.height, TJPF_RGB, &encoded, &encoded_size,
                  TJSAMP_420, kQuality, 0) != 0) {
    tjFree(encoded);
    throw std::runtime_error(std::string("JPEG encoding failed: ") + tjGetErrorStr2(encoder.get()));
  }
  std::string result(reinterpret_cast<const char*>(encoded), encoded_size);
  tjFree(encoded);
  return result;
}

}  // namespace

PictureSize ThumbnailSize(PictureSize picture) {
  if (picture.width <= kThumbnailWidth && picture.height <= kThumbnailHeight) return picture;
  const double scale = std::max(static_cast<double>(picture.width) / kThumbnailWidth,
                                static_cast<double>(picture.height) / kThumbnailHeight);
  return {std::max(1, static_cast<int>(std::lround(picture.width / scale))),
          std::max(1, static_cast<int>(std::lround(picture.height / scale)))};
}

std::string MakeThumbnail(std::string_view jpeg) {
  JpegReader reader(jpeg);
  const PictureSize picture = reader.Size();
  if (picture.width <= 0 || picture.height <= 0 ||
      static_cast<long long>(picture.width) * picture.height > kMaxDecodedPixels)
    throw std::runtime_error("Picture too large to decode");

  const PictureSize thumbnail = ThumbnailSize(picture);
  reader.ScaleToCover(thumbnail);
  const size_t bytes = reader.DecodeBytes();
  if (bytes > kDecodeBudget) throw std::runtime_error("Picture needs too much memory to decode");
  std::vector<unsigned char> reduced;
  {
    GatePass pass(bytes);
    const PictureSize decoded = reader.OutputSize();
    std::vector<unsigned char> pixels(static_cast<size_t>(decoded.width) * decoded.height * kChannels);
    reader.Decode(pixels);
    reduced = decoded != thumbnail ? Reduce(pixels, decoded, thumbnail) : std::move(pixels);
  }
  return Encode(reduced, thumbnail);
}

}  // namespace varnek::photos
