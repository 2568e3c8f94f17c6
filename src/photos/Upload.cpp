#include "photos/Upload.h"

#include <fmt/printf.h>

#include <filesystem>
#include <optional>
#include <string>

#include "archive/ExternalDocuments.h"
#include "common/Exceptions.h"
#include "common/FileNames.h"
#include "common/StagedFiles.h"
#include "common/TextUtils.h"
#include "db/TextFit.h"
#include "photos/Agenda.h"
#include "photos/Albums.h"
#include "photos/ItemPhoto.h"
#include "photos/PhotoRequest.h"
#include "photos/Thumbnail.h"
#include "request/RequestSetup.h"

namespace varnek::photos {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderNotFound = "Directory \"%s\" non trovata";
constexpr const char* kSaveFailed = "Impossibile salvare l'immagine: ";
constexpr const char* kNoLookupTable = "VARNEKCONTROL.TABELLARICERCA non specificata";
constexpr const char* kResultFieldNotSerdoc =
    "VARNEKCONTROL.CAMPORITORNO = \"%s\" ma non può essere diverso da \"SERDOC\"";
constexpr const char* kAttachFailed = "Impossibile allegare la foto al documento\r\n";
constexpr const char* kAgendaFailed = "Impossibile registrare in agenda\r\n";
constexpr const char* kThumbnailFolder = "miniature";
constexpr const char* kThumbnailExtension = ".tbn";
constexpr const char* kPhotoTable = "QIMITEMPHOTO";

// One upload: the request, its set-up and what it has done so far.
class Upload {
 public:
  Upload(const settings::Environment& environment, const UploadRequest& request, std::string_view file)
      : environment_(environment),
        request_(request),
        file_(file),
        setup_(environment, request.user_id, request.company) {}

  void Run() {
    CheckEnvelope(request_);
    ConnectPhotoRequest(setup_);
    const request::ButtonConfig* button = FindButton();
    const DateTime now = environment_.now();
    PhotoRouter router(setup_.transaction(), now, DefaultPhotoRoot(environment_));
    ItemPhoto photo = router.Route(request_, button, request_.user_id);
    // A name or title the photo row cannot hold is refused by its column before anything is done.
    if (WritesRow(button)) db::RequireTextsFit(setup_.transaction(), kPhotoTable, photo);
    if (request_.data.IsVideo()) {
      StageFile(photo);
    } else if (photo.Rule() == RoutingRule::kDocument) {
      // Refused attachments (a name already attached) are found before anything is written.
      archive::DocumentAttacher attacher = ChooseDocumentBase(*button, now);
      WithPrefix(kAttachFailed, [&] { attacher.Attach(photo.FullFileName(), photo.item_code); });
      StageImage(photo);
    } else {
      RegisterInAgenda(photo, button);
      StageImage(photo);
    }
    RecordPhoto(photo, button);
    QueuePhotoForAlbum(setup_.transaction(), photo, button, request_.reserved);
    // The files replace what was there only once the rows are committed.
    files_.PlaceAfter([this] { setup_.Commit(); });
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
  const request::ButtonConfig* FindButton() { return FindPhotoButton(setup_, request_.button, button_); }

  archive::DocumentAttacher ChooseDocumentBase(const request::ButtonConfig& button, DateTime now) {
    if (button.lookup_table.empty()) throw OperationError(kNoLookupTable);
    if (!button.result_field.empty() && !SameText(button.result_field, "SERDOC"))
      throw OperationError(fmt::sprintf(kResultFieldNotSerdoc, button.result_field));
    attachments_.emplace(setup_.transaction());
    archive::DocumentAttacher attacher(*attachments_, static_cast<int16_t>(setup_.user().user_code), now);
    WithPrefix(kAttachFailed, [&] { attacher.ChooseBasePath(button.lookup_table); });
    return attacher;
  }

  void RegisterInAgenda(const ItemPhoto& photo, const request::ButtonConfig* button) {
    Agenda agenda(setup_.transaction());
    std::optional<AgendaSettings> settings = agenda.LoadSettings(setup_.user().user_code);
    if (!settings || !settings->RegistrationEnabled()) return;
    const RoutingRule rule = button ? RoutingRuleOf(button->photo_routing_rule) : RoutingRule::kRootOnly;
    WithPrefix(kAgendaFailed, [&] {
      const CheckedAgendaSettings checked = agenda.Check(*settings, setup_.user().user_name);
      agenda.RegisterPhotoContact(*settings, checked, photo, rule, request_.user_id);
    });
  }

  // Stages the file as received for the photo's folder, which must exist.
  void StageFile(const ItemPhoto& photo) {
    std::error_code error;
    if (!fs::is_directory(photo.folder, error)) throw OperationError(fmt::sprintf(kFolderNotFound, photo.folder));
    WithPrefix(kSaveFailed, [&] { files_.Write(photo.FullFileName(), file_); });
  }

  void StageImage(const ItemPhoto& photo) {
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

  void RecordPhoto(ItemPhoto& photo, const request::ButtonConfig* button) {
    if (WritesRow(button)) ItemPhotoTable(setup_.transaction()).Insert(photo);
  }

  const settings::Environment& environment_;
  const UploadRequest& request_;
  std::string_view file_;
  // Declared before the set-up: what was not placed is removed after the transaction has ended.
  StagedFiles files_;
  request::RequestSetup setup_;
  request::ButtonConfig button_;
  std::optional<archive::AttachmentTables> attachments_;
};

}  // namespace

Response UploadPhoto(const settings::Environment& environment, const UploadRequest& request, std::string_view file) {
  Upload(environment, request, file).Run();
  return Response(Outcome::kSuccess);
}

}  // namespace varnek::photos
