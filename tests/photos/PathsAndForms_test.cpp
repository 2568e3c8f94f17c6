// File names from clients, folder containment, multipart bodies and thumbnail sizes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "archive/PhotoFiling.h"
#include "common/FileNames.h"
#include "photos/Multipart.h"
#include "photos/Thumbnail.h"
#include "support/PhotoServer.h"

namespace varnek::photos {
namespace {

// PlainFileName keeps only the last component after '/' or '\\' and drops a drive prefix such as
// "C:". It returns nothing when that component is empty, "." or "..", or when the name holds NUL
// or line breaks. So "foto/.." is refused rather than reduced to "foto".
TEST(FileNamesTest, ClientNamesAreReducedToPlainNames) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"a-1-X.jpg", "a-1-X.jpg"},
      {"../../etc/passwd", "passwd"},
      {"..\\..\\boot.ini", "boot.ini"},
      {"/etc/passwd", "passwd"},
      {"C:\\Windows\\win.ini", "win.ini"},
      {"C:win.ini", "win.ini"},
      {"foto/..", std::nullopt},
      {"..", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {"dir/", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {"a\r\nb.jpg", std::nullopt},
  };
  for (const auto& [name, plain] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(PlainFileName(name), plain);
  }
}

// IsUnderFolder compares whole components ignoring case, so "Foto2" is not under "Foto". A
// trailing separator on either side does not matter, an empty folder holds nothing, and a relative
// path is never under an absolute one. PathBelow gives the rest of the path without its trailing
// separator, or "" when the path is not under the folder or equals it.
TEST(FileNamesTest, ContainmentIsOnWholeComponentsIgnoringCase) {
  struct Case {
    const char* path;
    const char* folder;
    bool under;
    const char* below;
  };
  const Case cases[] = {
      {"c:\\foto\\2024\\a", "C:\\Foto", true, "2024\\a"},
      {"C:\\Foto2\\a", "C:\\Foto", false, ""},
      {"C:\\Foto\\", "C:\\Foto", true, ""},
      {"/srv/foto/DDT1/2024 03 05/", "/srv/foto/", true, "DDT1/2024 03 05"},
      {"/srv/fotografie/x", "/srv/foto", false, ""},
      {"srv/foto/x", "/srv/foto", false, ""},  // relative against absolute
      {"/srv/foto/x", "", false, ""},
      {"/srv", "/srv/foto", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
    EXPECT_EQ(IsUnderFolder(c.path, c.folder), c.under);
    EXPECT_EQ(PathBelow(c.path, c.folder), c.below);
  }
}

TEST(PhotoRecordTest, NamesNotesAndExtensionsGiveTheRecordFields) {
  // The part after the last hyphen, without its extension, is the item code.
  EXPECT_EQ(archive::ItemCodeOfName("20240305093015123-0007-CLI00123.jpg"), "CLI00123");
  // With no hyphen, only the extension is dropped.
  EXPECT_EQ(archive::ItemCodeOfName("A100.JPG"), "A100");
  // With a single hyphen, the name comes back whole, extension included.
  EXPECT_EQ(archive::ItemCodeOfName("x-A100.png"), "x-A100.png");
  // TitleOfNotes takes the rest of the line after an upper-case "<TITLE>" on any line, keeps at
  // most 64 characters, and gives "" for a lower-case tag.
  EXPECT_EQ(archive::TitleOfNotes("prima riga\r\n<TITLE>Box 4 damaged\naltro"), "Box 4 damaged");
  EXPECT_EQ(archive::TitleOfNotes("<title>no"), "");
  EXPECT_EQ(archive::TitleOfNotes("<TITLE>" + std::string(70, 'x')), std::string(64, 'x'));
  // CleanFolderName removes quotes, '/', ':', the characters <*?|\> and control characters, then
  // trims trailing spaces and tabs, leaving "Rossi SA".
  EXPECT_EQ(archive::CleanFolderName("Rossi \"S/A\": <*?|\\>\r\n \t"), "Rossi SA");
  EXPECT_EQ(archive::CleanFolderName("Bianchi  \t"), "Bianchi");

  // SetFileExtension drops a leading dot and lowers the case, and an empty extension gives "jpg".
  // Only the stem "a" of "a.jpeg" is kept, under the folder "/f".
  const std::pair<const char*, const char*> extensions[] = {
      {"jpg", "/f/a.jpg"}, {"JPG", "/f/a.jpg"}, {".JPG", "/f/a.jpg"}, {".Png", "/f/a.png"}, {"", "/f/a.jpg"}};
  for (const auto& [extension, full] : extensions) {
    archive::ItemPhoto photo;
    photo.folder = "/f";
    photo.file_name = "a.jpeg";
    photo.SetFileExtension(extension);
    EXPECT_EQ(photo.FullFileName(), full) << extension;
  }
}

// FormBody builds a multipart body and fills content_type with its boundary. The second part holds
// NUL, CR LF and "--x", so a reader that stopped at any of them, or at text that looks like a
// delimiter, would fail.
TEST(MultipartTest, PartsAreViewsIntoTheBody) {
  std::string content_type;
  const std::string body = test::PhotoServer::FormBody({"{\"a\":1}", std::string("\0\r\n--x\r\n", 7)}, content_type);
  const auto parts = ReadFormParts(&content_type, body);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[0].content, "{\"a\":1}");
  EXPECT_EQ((*parts)[1].content, std::string_view("\0\r\n--x\r\n", 7));
  EXPECT_EQ((*parts)[1].file_name, "part1");
  // The two pointer checks show that the part's content is a view into body itself, so body must
  // outlive the parts.
  EXPECT_GE((*parts)[1].content.data(), body.data());
  EXPECT_LT((*parts)[1].content.data(), body.data() + body.size());
  EXPECT_EQ(FileParts(*parts).size(), 2u);
}

// Each case lacks one thing ReadFormParts needs: a multipart type, a boundary, the closing
// "--XX--", a header block, or a Content-Disposition. An empty body and a lone delimiter are
// refused as well.
TEST(MultipartTest, MalformedBodiesAreRefused) {
  const std::string type = "multipart/form-data; boundary=XX";
  const std::string part = "--XX\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nvalue\r\n";
  struct Case {
    std::string content_type;
    std::string body;
  };
  const Case cases[] = {
      {"application/json", part + "--XX--"},
      {"multipart/form-data", part + "--XX--"},                           // no boundary
      {type, part},                                                       // no closing delimiter
      {type, "--XX\r\n\r\nvalue\r\n--XX--"},                              // no header block
      {type, "--XX\r\nContent-Type: text/plain\r\n\r\nvalue\r\n--XX--"},  // no disposition
      {type, ""},
      {type, "--XX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_FALSE(ReadFormParts(&c.content_type, c.body));
  }
  // A part whose disposition has a name but no filename counts as no file part, so FileParts finds
  // none.
  const auto fields_only = ReadFormParts(&type, part + "--XX--\r\n");
  ASSERT_TRUE(fields_only);
  EXPECT_TRUE(FileParts(*fields_only).empty());
  std::string many;
  for (int i = 0; i < 100; ++i) many += part;
  // The third argument caps the number of parts: 100 parts against a cap of 64 refuses the whole
  // body.
  EXPECT_FALSE(ReadFormParts(&type, many + "--XX--", 64));
}

// ThumbnailSize fits a 180 x 120 box without enlarging. 4000 x 3000 scales by 120/3000 to 160 x
// 120, and 3000 x 4000 becomes 90 x 120. 100 x 50 stays as it is, and 10000 x 10 becomes 180 x 1,
// its height kept at 1.
TEST(ThumbnailTest, ThumbnailsFitTheBoxKeepingProportions) {
  const std::pair<PictureSize, PictureSize> sizes[] = {
      {{4000, 3000}, {160, 120}}, {{3000, 4000}, {90, 120}}, {{1800, 1200}, {180, 120}},
      {{180, 120}, {180, 120}},   {{100, 50}, {100, 50}},    {{10000, 10}, {180, 1}},
  };
  for (const auto& [picture, thumbnail] : sizes)
    EXPECT_EQ(ThumbnailSize(picture), thumbnail) << picture.width << "x" << picture.height;

  // 2000 x 1500 scales by 0.08 to 160 x 120. Bytes that are no JPEG make MakeThumbnail throw
  // runtime_error.
  const std::string thumbnail = MakeThumbnail(test::MakeJpeg(2000, 1500));
  EXPECT_EQ(test::JpegSize(thumbnail), std::make_pair(160, 120));
  EXPECT_THROW(MakeThumbnail("not a picture"), std::runtime_error);
}

TEST(ThumbnailTest, PicturesDeclaringTooManyPixelsAreNotDecoded) {
  std::string jpeg = test::MakeJpeg(16, 16);
  // The frame header (SOF0): marker, length (2), precision (1), height (2), width (2).
  const size_t frame = jpeg.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  // By the layout above, bytes 5-6 hold the height and 7-8 the width, each big-endian. Writing
  // 0xEA 0x60 into both pairs makes the header claim a size the 16 x 16 data never had, and
  // MakeThumbnail refuses it by that declared size.
  jpeg[frame + 5] = jpeg[frame + 7] = static_cast<char>(0xEA);  // 60000 x 60000
  jpeg[frame + 6] = jpeg[frame + 8] = static_cast<char>(0x60);
  try {
    MakeThumbnail(jpeg);
    FAIL() << "decoded";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Picture too large to decode");
  }
}

// Each case must either give a thumbnail of the listed size or throw the memory message.
// ClaimingSize gives a small JPEG a larger declared size, so the cases differ only in scan layout
// and claimed size.
TEST(ThumbnailTest, DecodingIsBoundedByWhatTheDecoderMustHold) {
  using test::ClaimingSize;
  using test::JpegScans;
  using test::MakeJpeg;
  struct Case {
    const char* picture;
    std::string jpeg;
    std::optional<std::pair<int, int>> thumbnail;  // none: refused
  };
  const Case cases[] = {
      {"progressive", MakeJpeg(400, 300, JpegScans::kProgressive), std::make_pair(160, 120)},
      {"one scan per component", MakeJpeg(400, 300, JpegScans::kOnePerComponent), std::make_pair(160, 120)},
      // A few kilobytes announcing 10000 x 10000: one scan is decoded at 1/8, a frame of 1250 x 1250.
      {"one scan claiming 100 MP", ClaimingSize(MakeJpeg(64, 64, JpegScans::kOne), 10000, 10000),
       std::make_pair(120, 120)},
      // Several scans need the coefficients of every block of the frame first: 36 MB for 12 MP...
      {"progressive claiming 12 MP", ClaimingSize(MakeJpeg(64, 64, JpegScans::kProgressive), 4000, 3000),
       std::make_pair(160, 120)},
      // ... and 300 MB for 100 MP.
      {"progressive claiming 100 MP", ClaimingSize(MakeJpeg(64, 64, JpegScans::kProgressive), 10000, 10000),
       std::nullopt},
      {"one scan per component claiming 100 MP",
       ClaimingSize(MakeJpeg(64, 64, JpegScans::kOnePerComponent), 10000, 10000), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    // Accepted cases compare only the thumbnail's size. Refused ones must throw exactly the memory
    // message, not the declared-size one of the test above.
    if (c.thumbnail) {
      EXPECT_EQ(test::JpegSize(MakeThumbnail(c.jpeg)), *c.thumbnail);
      continue;
    }
    try {
      MakeThumbnail(c.jpeg);
      ADD_FAILURE() << "decoded";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Picture needs too much memory to decode");
    }
  }
}

}  // namespace
}  // namespace varnek::photos
