#pragma once
// The photo upload: the file is filed by the routing rule of its button, written with its thumbnail, recorded,
// attached to its document or registered in the agenda, and queued for its album, all in one transaction.
#include <string_view>

#include "common/Response.h"
#include "photos/PhotoFiling.h"
#include "settings/Environment.h"

namespace varnek::photos {

// Stores `file` (the bytes of the upload's file part, written out as they are) and answers "Status" "1".
// Fails (to be answered "Status" "0") with the work rolled back and no file changed: the file and its thumbnail
// replace what was there only once the work has committed.
Response UploadPhoto(const settings::Environment& environment, const UploadRequest& request, std::string_view file);

}  // namespace varnek::photos
