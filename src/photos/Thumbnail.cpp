#include "photos/Thumbnail.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace varnek::photos {

namespace {

constexpr int kQuality = 85;
constexpr int kChannels = 3;  // RGB

struct HandleCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

[[noreturn]] void Fail(void* handle, const char* what) {
  throw std::runtime_error(std::string(what) + ": " + tjGetErrorStr2(handle));
}

// The smallest scaled size the decoder offers that is at least `target` in both directions.
PictureSize DecodeSizeFor(PictureSize picture, PictureSize target) {
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  PictureSize best = picture;
  for (int i = 0; i < count; ++i) {
    const PictureSize scaled{TJSCALED(picture.width, factors[i]), TJSCALED(picture.height, factors[i])};
    if (scaled.width >= target.width && scaled.height >= target.height &&
        static_cast<long long>(scaled.width) * scaled.height < static_cast<long long>(best.width) * best.height)
      best = scaled;
  }
  return best;
}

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

}  // namespace

PictureSize ThumbnailSize(PictureSize picture) {
  if (picture.width <= kThumbnailWidth && picture.height <= kThumbnailHeight) return picture;
  const double scale = std::max(static_cast<double>(picture.width) / kThumbnailWidth,
                                static_cast<double>(picture.height) / kThumbnailHeight);
  return {std::max(1, static_cast<int>(std::lround(picture.width / scale))),
          std::max(1, static_cast<int>(std::lround(picture.height / scale)))};
}

std::string MakeThumbnail(std::string_view jpeg) {
  Handle decoder(tjInitDecompress());
  if (!decoder) throw std::runtime_error("TurboJPEG decoder not available");
  const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(decoder.get(), bytes, jpeg.size(), &width, &height, &subsampling, &colorspace) != 0)
    Fail(decoder.get(), "Not a JPEG picture");
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxDecodedPixels)
    throw std::runtime_error("Picture too large to decode");

  const PictureSize picture{width, height};
  const PictureSize thumbnail = ThumbnailSize(picture);
  const PictureSize decoded = DecodeSizeFor(picture, thumbnail);
  std::vector<unsigned char> pixels(static_cast<size_t>(decoded.width) * decoded.height * kChannels);
  if (tjDecompress2(decoder.get(), bytes, jpeg.size(), pixels.data(), decoded.width, 0, decoded.height, TJPF_RGB,
                    TJFLAG_FASTDCT) != 0)
    Fail(decoder.get(), "JPEG decoding failed");
  if (decoded != thumbnail) pixels = Reduce(pixels, decoded, thumbnail);

  Handle encoder(tjInitCompress());
  if (!encoder) throw std::runtime_error("TurboJPEG encoder not available");
  unsigned char* encoded = nullptr;
  unsigned long encoded_size = 0;
  if (tjCompress2(encoder.get(), pixels.data(), thumbnail.width, 0, thumbnail.height, TJPF_RGB, &encoded, &encoded_size,
                  TJSAMP_420, kQuality, 0) != 0) {
    tjFree(encoded);
    Fail(encoder.get(), "JPEG encoding failed");
  }
  std::string result(reinterpret_cast<const char*>(encoded), encoded_size);
  tjFree(encoded);
  return result;
}

}  // namespace varnek::photos
