#pragma once
// The server with one company archive, for the photo routes: buttons with their routing settings,
// multipart uploads, and small JPEG pictures.
#include <turbojpeg.h>

// jpeglib.h expects size_t and FILE to be declared before it.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/DateTime.h"
#include "support/CompanyServer.h"
#include "support/TestServer.h"

namespace varnek::test {

// A VARNEKCONTROL row of a photo button; columns left empty are NULL.
struct PhotoButton {
  std::string code;
  int rule = 0;
  std::string image_path;
  int fill = 1;
  std::string lookup_table = {};
  std::string lookup_field = {};
  std::string result_field = {};
  std::string result_prefix = {};
  std::string data_field2 = {};
  int album_transfer = 0, default_album = 0, album_template = 0, album_naming = 0;
  int situation = 1;
};

class PhotoServer : public CompanyServer {
 public:
  using CompanyServer::CompanyServer;

  void AddButton(const PhotoButton& button);
  // Today's date folder ("yyyy mm dd").
  static std::string DateFolder();

  // A multipart upload: the request JSON as the first file part, the file bytes as the second.
  HttpReply Upload(const nlohmann::json& request, const std::string& file);
  // A multipart body of file parts, with its content type.
  static std::string FormBody(const std::vector<std::string>& file_parts, std::string& content_type);
  HttpReply PostForm(const std::string& route, const std::vector<std::string>& file_parts);
  nlohmann::json PostJson(const std::string& route, const nlohmann::json& body);
  std::string Count(const std::string& sql);
};

// A JPEG picture of the given size (a gradient).
std::string MakeJpeg(int width, int height);
// The width and height a JPEG declares.
std::pair<int, int> JpegSize(const std::string& jpeg);

// How a picture's data is laid out: one scan of every component, successive refinements, or one scan per
// component (sequential, yet a decoder must keep the whole frame's coefficients as for a progressive one).
enum class JpegScans { kOne, kProgressive, kOnePerComponent };
// A JPEG picture (a gradient) in the given scans, made with libjpeg's own interface, which can write each.
std::string MakeJpeg(int width, int height, JpegScans scans);
// The picture with a frame header claiming another size: a few kilobytes that announce a huge frame.
std::string ClaimingSize(std::string jpeg, int width, int height);

namespace photo_server {
inline constexpr const char* kBoundary = "----varnekFormBoundary7MA4YWxkTrZu0gW";

inline SqlValue TextOrNull(const std::string& text) { return text.empty() ? SqlValue(nullptr) : SqlValue(text); }
}  // namespace photo_server

inline void PhotoServer::AddButton(const PhotoButton& b) {
  ExecArchive(
      "INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOATTIVI, IMAGEPATH, FILLQIMITEMPHOTO, "
      "REGOLAINSTRADAMENTOFOTO, TABELLARICERCA, CAMPORICERCA, CAMPORITORNO, PREFISSORITORNO, QIMDATACAMPO2, "
      "TRANSFPEXA, ALBUMPEXADEF, ALBUM_MODELLO, CRITERIONOMEALBUM) VALUES (:S, :C, 1, :P, :F, :R, :T, :K, :RT, :PR, "
      ":D2, :TR, :AD, :AM, :AN)",
      {{"S", b.situation},
       {"C", b.code},
       {"P", photo_server::TextOrNull(b.image_path)},
       {"F", b.fill},
       {"R", b.rule},
       {"T", photo_server::TextOrNull(b.lookup_table)},
       {"K", photo_server::TextOrNull(b.lookup_field)},
       {"RT", photo_server::TextOrNull(b.result_field)},
       {"PR", photo_server::TextOrNull(b.result_prefix)},
       {"D2", photo_server::TextOrNull(b.data_field2)},
       {"TR", b.album_transfer},
       {"AD", b.default_album},
       {"AM", b.album_template},
       {"AN", b.album_naming}});
}

inline std::string PhotoServer::DateFolder() {
  int year, month, day, hour, minute, second, millisecond;
  DateTime::Now().ToParts(year, month, day, hour, minute, second, millisecond);
  char text[16];
  std::snprintf(text, sizeof text, "%04d %02d %02d", year, month, day);
  return text;
}

inline std::string PhotoServer::FormBody(const std::vector<std::string>& file_parts, std::string& content_type) {
  const std::string boundary = photo_server::kBoundary;
  content_type = "multipart/form-data; boundary=";
  content_type.append(boundary);
  std::string body;
  for (size_t i = 0; i < file_parts.size(); ++i) {
    const std::string index = std::to_string(i);
    body.append("--").append(boundary).append("\r\n");
    body.append("Content-Disposition: form-data; name=\"file").append(index).append("\"; filename=\"part");
    body.append(index).append("\"\r\nContent-Type: application/octet-stream\r\n\r\n");
    body.append(file_parts[i]).append("\r\n");
  }
  return body.append("--").append(boundary).append("--\r\n");
}

inline HttpReply PhotoServer::PostForm(const std::string& route, const std::vector<std::string>& file_parts) {
  std::string content_type;
  const std::string body = FormBody(file_parts, content_type);
  return Server().Post(route, body, {{"Accept", "application/json"}, {"Content-Type", content_type}});
}

inline HttpReply PhotoServer::Upload(const nlohmann::json& request, const std::string& file) {
  return PostForm("/BaseScan2Foto/UploadFile", {request.dump(), file});
}

inline nlohmann::json PhotoServer::PostJson(const std::string& route, const nlohmann::json& body) {
  HttpReply reply = Server().Post(route, body.dump());
  if (reply.status != 200)
    throw std::runtime_error(route + ": HTTP " + std::to_string(reply.status) + " " + reply.body);
  return reply.Json();
}

inline std::string PhotoServer::Count(const std::string& sql) { return Rows(sql).at(0).at(0); }

inline std::string MakeJpeg(int width, int height) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<unsigned char>(x * 255 / width);
      p[1] = static_cast<unsigned char>(y * 255 / height);
      p[2] = 128;
    }
  tjhandle encoder = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(encoder, pixels.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
  std::string result(reinterpret_cast<char*>(jpeg), size);
  tjFree(jpeg);
  tjDestroy(encoder);
  return result;
}

inline std::pair<int, int> JpegSize(const std::string& jpeg) {
  tjhandle decoder = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  tjDecompressHeader3(decoder, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), &width, &height,
                      &subsampling, &colorspace);
  tjDestroy(decoder);
  return {width, height};
}

inline std::string MakeJpeg(int width, int height, JpegScans scans) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  static const jpeg_scan_info kOneScanPerComponent[] = {
      {1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
  if (scans == JpegScans::kProgressive) jpeg_simple_progression(&info);
  if (scans == JpegScans::kOnePerComponent) {
    info.scan_info = kOneScanPerComponent;
    info.num_scans = 3;
  }
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < width; ++x) {
      row[x * 3] = static_cast<unsigned char>(x * 255 / width);
      row[x * 3 + 1] = static_cast<unsigned char>(info.next_scanline * 255 / info.image_height);
      row[x * 3 + 2] = 128;
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string result(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return result;
}

inline std::string ClaimingSize(std::string jpeg, int width, int height) {
  // The frame header (SOF0, SOF1 or SOF2): marker, length (2), precision (1), height (2), width (2).
  size_t frame = std::string::npos;
  for (const char* marker : {"\xFF\xC0", "\xFF\xC1", "\xFF\xC2"}) frame = std::min(frame, jpeg.find(marker));
  if (frame == std::string::npos) throw std::runtime_error("no frame header");
  jpeg[frame + 5] = static_cast<char>(height >> 8);
  jpeg[frame + 6] = static_cast<char>(height & 0xFF);
  jpeg[frame + 7] = static_cast<char>(width >> 8);
  jpeg[frame + 8] = static_cast<char>(width & 0xFF);
  return jpeg;
}

}  // namespace varnek::test
