#pragma once
// Thumbnails of uploaded photos: within 180 x 120 pixels, proportions kept, as JPEG.
#include <string>
#include <string_view>

namespace varnek::photos {

inline constexpr int kThumbnailWidth = 180;
inline constexpr int kThumbnailHeight = 120;
// Pictures declaring more pixels than this are not decoded at all.
inline constexpr long long kMaxDecodedPixels = 100'000'000;

struct PictureSize {
  int width = 0;
  int height = 0;
  bool operator==(const PictureSize&) const = default;
};

// The thumbnail's size for a picture: scaled down by the larger of width/180 and height/120 (rounded to the
// nearest pixel, at least 1) when it exceeds 180 x 120, unchanged otherwise.
PictureSize ThumbnailSize(PictureSize picture);

// The JPEG thumbnail of a JPEG picture. The picture is decoded at the smallest size the decoder can scale to
// that still covers the thumbnail (1/8 of a 12 MP photo), then reduced by area averaging. Throws
// std::runtime_error when the bytes are not a JPEG it can read or declare too many pixels.
std::string MakeThumbnail(std::string_view jpeg);

}  // namespace varnek::photos
