#pragma once
// Photo albums of the online album service and the transfer queue read by the separate transfer process: at
// upload time the server decides a photo's album, makes albums per item on demand and queues the photo.
#include <cstdint>
#include <string>

#include "archive/ItemPhoto.h"
#include "common/DateTime.h"
#include "db/GeneratedKeyTable.h"
#include "db/Record.h"
#include "db/StatementCache.h"
#include "request/ButtonConfig.h"

namespace varnek::photos {

// A row of QIMALBUMPEXA. `account_password` is a secret: copied between rows, never logged or answered.
struct Album {
  int id = 0;
  db::TextField<128> site_name;
  db::TextField<128> name;
  db::TextField<128> account_user;
  db::TextField<128> account_password;
  db::TextField<20> kind;
  db::TextField<128> token;
  db::TextField<128> service_user_id;
  db::TextField<128> service_album_id;
  db::TextField<200> share_link;
  DateTime created_at;
  int16_t offline = 0;
  int cover_photo_id = 0;

  template <class V>
  void Columns(V& v) {
    v("ID", id, db::kKeyColumn);
    v("NOMESITOPEXA", site_name);
    v("NOMEALBUM", name);
    v("ACCOUNTUSER", account_user);
    v("ACCOUNTPASSWORD", account_password);
    v("TIPOALBUM", kind);
    v("TOKENPEXA", token);
    v("IDUSERPEXA", service_user_id);
    v("IDALBUMPEXA", service_album_id);
    v("LINK_CONDIVISIONE", share_link);
    v("DATACREAZIONEPEXA", created_at);
    v("OFFLINE", offline);
    v("FOTOCOPERTINA", cover_photo_id);
  }
};

inline constexpr const char* kAlbumTransfer = "ALBUM";

// A row of QIMTRANSFLOG: pending while DATAORATRANSF is NULL (the transfer process sets it).
struct TransferEntry {
  int id = 0;
  int photo_id = 0;
  DateTime acquired_at;
  std::string transfer_kind;
  int album_id = 0;
  std::string slave_certificate;
  DateTime transferred_at;
  std::string notes;
  int service_id = 0;

  template <class V>
  void Columns(V& v) {
    v("ID", id, db::kKeyColumn);
    v("IDITEMPHOTO", photo_id);
    v("DATAORAACQ", acquired_at);
    v("TIPOINVIO", transfer_kind);
    v("IDALBUM", album_id);
    v("CERTIFICATOSLAVE", slave_certificate);
    v("DATAORATRANSF", transferred_at);
    v("NOTE", notes);
    v("IDPEXA", service_id);
  }
};

// QIMALBUMPEXA and QIMTRANSFLOG over one transaction.
class AlbumTables {
 public:
  explicit AlbumTables(db::Transaction& transaction)
      : statements_(transaction),
        albums_(transaction, "QIMALBUMPEXA", "IDQIMALBUMPEXACOUNTER"),
        transfers_(transaction, "QIMTRANSFLOG", "IDQIMTRANSFLOGCOUNTER") {}

  bool FindAlbum(int id, Album& to);
  bool FindAlbumNamed(const std::string& name, Album& to);
  // Writes by the write convention: an album with ID 0 is new and inserted with the next IDQIMALBUMPEXACOUNTER
  // value, one with an ID is written by it.
  void SaveAlbum(Album& album) { albums_.Save(album); }
  // The same for the queue (IDQIMTRANSFLOGCOUNTER).
  void SaveTransfer(TransferEntry& entry) { transfers_.Save(entry); }

 private:
  db::StatementCache statements_;
  db::GeneratedKeyTable<Album> albums_;
  db::GeneratedKeyTable<TransferEntry> transfers_;
};

// The album step of an upload, in the upload's transaction: when the button queues photos for an album and
// the photo is not reserved, chooses (or makes) its album, queues the photo and moves the album's cover to it
// when it is a cover photo. `button` is null without a control row (nothing happens).
void QueuePhotoForAlbum(db::Transaction& transaction, const archive::ItemPhoto& photo,
                        const request::ButtonConfig* button, bool reserved);

}  // namespace varnek::photos
