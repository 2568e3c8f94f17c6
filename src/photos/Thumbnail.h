#pragma once
// Thumbnails of uploaded photos: within 180 x 120 pixels, proportions kept, as JPEG.
#include <cstddef>
#include <string>
#include <string_view>

namespace varnek::photos {

inline constexpr int kThumbnailWidth = 180;
inline constexpr int kThumbnailHeight = 120;
// Pictures declaring more pixels than this are not decoded at all: even scaled down, the decoder walks every
// block of the frame the header claims.
inline constexpr long long kMaxDecodedPixels = 100'000'000;
// The memory one decode may take (its scaled frame, and the whole-picture coefficient buffers of a progressive
// or otherwise multi-scan picture). Decodes running at once share this budget, and at most
// kConcurrentDecodes run at once: a few crafted headers cannot make the server allocate more.
inline constexpr size_t kDecodeBudget = size_t{64} << 20;
inline constexpr int kConcurrentDecodes = 4;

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
// std::runtime_error when the bytes are not a JPEG it can read, declare too many pixels, or would need more
// than the decode budget; waits while other decodes hold the budget.
std::string MakeThumbnail(std::string_view jpeg);

}  // namespace varnek::photos
