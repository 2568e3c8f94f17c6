#pragma once
// Where an uploaded photo goes: the photo record built from the upload request, and its folder below the root,
// chosen (and created) by the routing rule of the button the photo was taken with.
#include <string>
#include <string_view>

#include "archive/ItemPhoto.h"
#include "common/DateTime.h"
#include "common/Request.h"
#include "request/ArchiveWork.h"
#include "request/ButtonConfig.h"
#include "settings/Environment.h"

namespace varnek::db {
class Transaction;
}

namespace varnek::archive {

// The file of an upload as the app describes it.
struct UploadedFile {
  std::string name;       // as the app made it
  std::string extension;  // with or without leading dot
  std::string notes;      // may hold "<TITLE>" and "<COVER>"

  // MP4 and MOV files (extension with or without its dot, any case).
  bool IsVideo() const;

  template <class V>
  void Fields(V& v) {
    v("Nome", name);
    v("Estensione", extension);
    v("Note", notes);
  }
};

struct UploadRequest : Request {
  UploadedFile data;
  std::string button;     // CONTROLLOCODICE of the button
  bool reserved = false;  // classified "RISERVATO", never sent to an album

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Data", data);
    v("Pulsante", button);
    v("Riservato", reserved);
  }
};

// The item code a file name carries: after the second "-" when there are two, without a trailing ".jpg".
std::string ItemCodeOfName(std::string_view name);
// The text after "<TITLE>" on the first line that has it, cut to 64 characters.
std::string TitleOfNotes(std::string_view notes);
// A text made fit to be a folder name: the characters Windows refuses in names (and line breaks) removed,
// trailing blanks and control characters cut.
std::string CleanFolderName(std::string_view text);

// The control row of the button a photo is taken with, in the user's situation; null without a situation or
// without a button code. Fails when the button has no row.
const request::ButtonConfig* FindPhotoButton(request::ArchiveWork& work, const std::string& button_code,
                                             request::ButtonConfig& to);

// The root folder of photos whose button names none.
std::string DefaultPhotoRoot(const settings::Environment& environment);

// Builds photo records and their folders in the upload's transaction.
class PhotoRouter {
 public:
  // `default_root`: the root folder when the button names none.
  PhotoRouter(db::Transaction& transaction, DateTime now, std::string default_root)
      : transaction_(transaction), now_(now), default_root_(std::move(default_root)) {}

  // The photo record of an upload by `user_id` with its folder (created when missing); `button` is null
  // without a control row. The file name is reduced to a plain name first. Fails for the job-order rule and for
  // a folder that cannot be created.
  ItemPhoto Route(const UploadRequest& request, const request::ButtonConfig* button, int user_id);

 private:
  void AppendFolder(ItemPhoto& photo, std::string_view name);
  void AppendDateFolder(ItemPhoto& photo);
  // The first column of the first row of a look-up by one bound value; empty when there is none.
  std::string LookUp(const char* sql, const std::string& value);
  std::string LookUpConfigured(const request::ButtonConfig& button, const std::string& value);
  void RouteByRule(ItemPhoto& photo, const request::ButtonConfig* button);

  db::Transaction& transaction_;
  DateTime now_;
  std::string default_root_;
};

}  // namespace varnek::archive
