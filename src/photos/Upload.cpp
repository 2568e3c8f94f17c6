#include "photos/Upload.h"

#include <fmt/printf.h>

#include <filesystem>
#include <optional>
#include <string>

#include "archive/ExternalDocuments.h"
#include "archive/ItemPhoto.h"
#include "common/Exceptions.h"
#include "common/FileNames.h"
#include "common/StagedFiles.h"
#include "common/TextUtils.h"
#include "db/TextFit.h"
#include "photos/Albums.h"
#include "photos/Thumbnail.h"

namespace varnek::photos {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderNotFound = "Directory \"%s\" non trovata";
constexpr const char* kSaveFailed = "Impossibile salvare l'immagine: ";
constexpr const char* kNoLookupTable = "VARNEKCONTROL.TABELLARICERCA non specificata";
constexpr const char* kResultFieldNotSerdoc =
    "VARNEKCONTROL.CAMPORITORNO = \"%s\" ma non può essere diverso da \"SERDOC\"";
constexpr const char* kAttachFailed = "Impossibile allegare la foto al documento\r\n";
constexpr const char* kThumbnailFolder = "miniature";
constexpr const char* kThumbnailExtension = ".tbn";
constexpr const char* kPhotoTable = "QIMITEMPHOTO";

// One upload: the request, its work and what it has done so far.
class Upload {
 public:
  Upload(request::ArchiveWork& work, const archive::UploadRequest& request, std::string_view file,
         const PhotoInAgenda& register_in_agenda)
      : work_(work), request_(request), file_(file), register_in_agenda_(register_in_agenda) {}

  void Run() {
    work_.RequireIdentity();
    const request::ButtonConfig* button = FindButton();
    const DateTime now = work_.Now();
    archive::PhotoRouter router(work_.transaction(), now, archive::DefaultPhotoRoot(work_.environment()));
    archive::ItemPhoto photo = router.Route(request_, button, request_.user_id);
    // A name or title the photo row cannot hold is refused by its column before anything is done.
    if (WritesRow(button)) db::RequireTextsFit(work_.transaction(), kPhotoTable, photo);
    if (request_.data.IsVideo()) {
      StageFile(photo);
    } else if (photo.Rule() == archive::RoutingRule::kDocument) {
      // Refused attachments (a name already attached) are found before anything is written.
      archive::DocumentAttacher attacher = ChooseDocumentBase(*button, now);
      WithPrefix(kAttachFailed, [&] { attacher.Attach(photo.FullFileName(), photo.item_code); });
      StageImage(photo);
    } else {
      register_in_agenda_(work_, photo, button);
      StageImage(photo);
    }
    RecordPhoto(photo, button);
    QueuePhotoForAlbum(work_.transaction(), photo, button, request_.reserved);
    // The files replace what was there only once the rows are committed, so the rows are committed here.
    files_.PlaceAfter([this] { work_.CommitSoFar(); });
  }

 private:
  template <class Work>
  static void WithPrefix(const char* prefix, Work&& work) {
    try {
      work();
    } catch (const std::exception& failure) {
      throw OperationError(prefix + std::string(failure.what()));
    }
  }

  // The button's control row; none without a situation or a button code.
  const request::ButtonConfig* FindButton() { return archive::FindPhotoButton(work_, request_.button, button_); }

  archive::DocumentAttacher ChooseDocumentBase(const request::ButtonConfig& button, DateTime now) {
    if (button.lookup_table.empty()) throw OperationError(kNoLookupTable);
    if (!button.result_field.empty() && !SameText(button.result_field, "SERDOC"))
      throw OperationError(fmt::sprintf(kResultFieldNotSerdoc, button.result_field));
    attachments_.emplace(work_.transaction());
    archive::DocumentAttacher attacher(*attachments_, static_cast<int16_t>(work_.user().user_code), now);
    WithPrefix(kAttachFailed, [&] { attacher.ChooseBasePath(button.lookup_table); });
    return attacher;
  }

  // Stages the file as received for the photo's folder, which must exist.
  void StageFile(const archive::ItemPhoto& photo) {
    std::error_code error;
    if (!fs::is_directory(photo.folder, error)) throw OperationError(fmt::sprintf(kFolderNotFound, photo.folder));
    WithPrefix(kSaveFailed, [&] { files_.Write(photo.FullFileName(), file_); });
  }

  void StageImage(const archive::ItemPhoto& photo) {
    StageFile(photo);
    // A picture the thumbnail cannot be made of is still filed.
    try {
      const std::string thumbnail = MakeThumbnail(file_);
      const std::string folder = JoinPath(photo.folder, kThumbnailFolder);
      std::error_code error;
      fs::create_directory(folder, error);
      files_.Write(JoinPath(folder, ChangeExtension(photo.file_name, kThumbnailExtension)), thumbnail);
    } catch (const std::exception&) {
    }
  }

  static bool WritesRow(const request::ButtonConfig* button) { return button != nullptr && button->FillsItemPhoto(); }

  void RecordPhoto(archive::ItemPhoto& photo, const request::ButtonConfig* button) {
    if (WritesRow(button)) archive::ItemPhotoTable(work_.transaction()).Insert(photo);
  }

  request::ArchiveWork& work_;
  const archive::UploadRequest& request_;
  std::string_view file_;
  const PhotoInAgenda& register_in_agenda_;
  StagedFiles files_;
  request::ButtonConfig button_;
  std::optional<archive::AttachmentTables> attachments_;
};

}  // namespace

Response UploadPhoto(request::ArchiveWork& work, const archive::UploadRequest& request, std::string_view file,
                     const PhotoInAgenda& register_in_agenda) {
  Upload(work, request, file, register_in_agenda).Run();
  return Response(Outcome::kSuccess);
}

}  // namespace varnek::photos
