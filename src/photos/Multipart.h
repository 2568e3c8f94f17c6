#pragma once
// multipart/form-data bodies, read in place: each part's content is a view into the body the host holds, so a
// large file part is never copied before it is written out.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnek::photos {

struct FormPart {
  std::string name;
  std::optional<std::string> file_name;  // present for file parts (a "filename" parameter)
  std::string content_type;
  std::string_view content;  // into the body
};

// The parts of a multipart/form-data body. Nothing when the content type is not multipart/form-data with a
// boundary, or the body is not well formed (no closing delimiter, a part without its header block, more than
// `max_parts` parts).
std::optional<std::vector<FormPart>> ReadFormParts(const std::string* content_type, std::string_view body,
                                                   size_t max_parts = 64);

// The file parts, in body order.
std::vector<const FormPart*> FileParts(const std::vector<FormPart>& parts);

}  // namespace varnek::photos
