#pragma once
// The photo upload: the file is filed by the routing rule of its button, written with its thumbnail, recorded,
// attached to its document or registered in the agenda, and queued for its album, all in one transaction.
#include <functional>
#include <string_view>

#include "archive/ItemPhoto.h"
#include "archive/PhotoFiling.h"
#include "common/Response.h"
#include "request/ArchiveWork.h"
#include "request/ButtonConfig.h"

namespace varnek::photos {

// The agenda's step of an upload (a contact for the photo, when the user's agenda settings ask for one), run in
// the upload's work for a photo filed by neither a document nor as a video; `button` is null without a control
// row. The agenda family provides it and the application binds it, so that photos need not know the agenda.
using PhotoInAgenda =
    std::function<void(request::ArchiveWork&, const archive::ItemPhoto&, const request::ButtonConfig* button)>;

// Stores `file` (the bytes of the upload's file part, written out as they are) and answers "Status" "1".
// Fails (to be answered "Status" "0") with the work rolled back and no file changed: the file and its thumbnail
// replace what was there only once the work has committed, which this does itself.
Response UploadPhoto(request::ArchiveWork& work, const archive::UploadRequest& request, std::string_view file,
                     const PhotoInAgenda& register_in_agenda);

}  // namespace varnek::photos
