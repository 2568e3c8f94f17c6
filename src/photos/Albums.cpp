/*
 * The album step of an upload, run inside the upload's transaction. QueuePhotoForAlbum uses the
 * button's fixed default album or, when the default is -1, one album per item from AlbumForItem.
 * AlbumForItem names the album through AlbumNameOf and, when no album has that name, copies a
 * template album's account fields into a new one. The photo is then queued, and the album is
 * rewritten when its date or cover changes.
 */
#include "photos/Albums.h"

#include <fmt/printf.h>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/Catalogue.h"
#include "db/Transaction.h"

namespace varnek::photos {

namespace {

// A default_album of -1 means one album per item, made on demand.
constexpr int kAlbumPerItem = -1;

constexpr const char* kNoTemplate =
    "E' abilitata la creazione fotoalbum dinamica ma non è stato configurato l'album modello "
    "(VARNEKCONTROL.ALBUM_MODELLO)";
constexpr const char* kTemplateNotFound = "Album Pexa modello %d non trovato";
constexpr const char* kCreationFailed = "Fallita creazione dinamica fotoalbum collegato al codice item %s";
constexpr const char* kDefaultNotFound = "Album Pexa di default %d non trovato";
constexpr const char* kQueueFailed = "Fallita registrazione in QIMTRANSFLOG\r\n";
constexpr const char* kCoverResetFailed = "Fallito reset copertina fotoalbum collegato al codice item %s";
constexpr const char* kAlbumUpdateFailed = "Fallito aggiornamento fotoalbum collegato al codice item %s";

constexpr const char* kSqlAlbum = "SELECT * FROM QIMALBUMPEXA WHERE ID=:ID";
constexpr const char* kSqlAlbumNamed = "SELECT * FROM QIMALBUMPEXA WHERE NOMEALBUM=:NOMEALBUM";

template <class Work>
void FailingWith(const std::string& message, Work&& work) {
  try {
    // Any std::exception from work is replaced by an OperationError carrying message, and the
    // original text is dropped.
    work();
  } catch (const std::exception&) {
    throw OperationError(message);
  }
}

// The name of the album made for an item: the item code, or the value the button's lookup gives for it.
// The lookup's table and columns come from the control row: checked against the catalogue and quoted; a lookup
// that fails in any way leaves the item code.
std::string AlbumNameOf(db::Transaction& transaction, const archive::ItemPhoto& photo,
                        const request::ButtonConfig& button) {
  const std::string& item = photo.item_code;
  // Only naming mode 1 with a complete lookup definition uses the lookup; any other case names the
  // album after the item code.
  if (button.album_naming != 1 || item.empty() || button.lookup_table.empty() || button.lookup_field.empty() ||
      button.result_field.empty())
    return item;
  std::string key = item;
  if (!button.result_prefix.empty() && StartsWithText(item, button.result_prefix))
    key = item.substr(button.result_prefix.size());
  try {
    db::Database& archive = transaction.Owner();
    // Table and column names are checked against the catalogue before they go into the SQL text;
    // only the key is bound.
    const std::string table = db::CheckedTableName(button.lookup_table, archive, &transaction);
    const std::string sql =
        "SELECT " + db::CheckedFieldName(button.lookup_table, button.lookup_field, archive, &transaction) + "\nFROM " +
        table + "\nWHERE " + db::CheckedFieldName(button.lookup_table, button.result_field, archive, &transaction) +
        "=:CODICE";
    db::Statement query(transaction, sql);
    query.Bind("CODICE", key);
    if (query.FindFirst()) {
      std::string name = db::Row::ToString(query.Current().Value(size_t{0}));
      if (!name.empty()) return name;
    }
  } catch (const std::exception&) {
  }
  // Reached when the lookup finds no row or an empty value, or throws for any reason, including a
  // rejected table or column name.
  return item;
}

// The album made on demand for the item, or the one made before under its name.
Album AlbumForItem(AlbumTables& tables, db::Transaction& transaction, const archive::ItemPhoto& photo,
                   const request::ButtonConfig& button) {
  const std::string name = AlbumNameOf(transaction, photo, button);
  Album album;
  // An album already saved under this name is reused, so later photos of the same item join it.
  if (tables.FindAlbumNamed(name, album)) return album;
  if (button.album_template == 0) throw OperationError(kNoTemplate);
  Album model;
  if (!tables.FindAlbum(button.album_template, model))
    throw OperationError(fmt::sprintf(kTemplateNotFound, button.album_template));
  // Only the site, account and kind fields come from the template; id stays 0, so SaveAlbum
  // inserts the album as new.
  album = Album{};
  album.name = name;
  album.site_name = model.site_name;
  album.account_user = model.account_user;
  album.account_password = model.account_password;
  album.kind = model.kind;
  FailingWith(fmt::sprintf(kCreationFailed, photo.item_code), [&] { tables.SaveAlbum(album); });
  return album;
}

}  // namespace

bool AlbumTables::FindAlbum(int id, Album& to) {
  db::Statement& query = statements_(kSqlAlbum).Bind("ID", id);
  if (!query.FindFirst()) return false;
  db::ReadColumns(query.Current(), to);
  return true;
}

bool AlbumTables::FindAlbumNamed(const std::string& name, Album& to) {
  db::Statement& query = statements_(kSqlAlbumNamed).Bind("NOMEALBUM", name);
  if (!query.FindFirst()) return false;
  db::ReadColumns(query.Current(), to);
  return true;
}

void QueuePhotoForAlbum(db::Transaction& transaction, const archive::ItemPhoto& photo,
                        const request::ButtonConfig* button, bool reserved) {
  // Nothing happens without a control row, when the button does not transfer to albums, when its
  // default album is 0, or when the photo is reserved.
  if (button == nullptr || !button->TransfersToAlbum() || button->default_album == 0 || reserved) return;
  AlbumTables tables(transaction);
  TransferEntry entry;
  entry.photo_id = photo.id;
  entry.acquired_at = photo.taken_at;
  entry.transfer_kind = kAlbumTransfer;

  Album album;
  if (button->default_album == kAlbumPerItem) {
    album = AlbumForItem(tables, transaction, photo, *button);
    entry.album_id = album.id;
  } else {
    if (!tables.FindAlbum(button->default_album, album))
      throw OperationError(fmt::sprintf(kDefaultNotFound, button->default_album));
    entry.album_id = button->default_album;
  }
  try {
    // The transfer row is written before the album is touched. A failure appends the database
    // error text to kQueueFailed.
    tables.SaveTransfer(entry);
  } catch (const std::exception& failure) {
    throw OperationError(kQueueFailed + std::string(failure.what()));
  }

  bool changed = false;
  // An album without a creation date takes the acquisition time of the photo being queued.
  if (album.created_at.IsZero()) {
    album.created_at = entry.acquired_at;
    changed = true;
  }
  if (photo.IsCover()) {
    album.cover_photo_id = photo.id;
    FailingWith(fmt::sprintf(kCoverResetFailed, photo.item_code),
                [&] { archive::ItemPhotoTable(transaction).ResetCover(album.id, photo.id); });
    changed = true;
  }
  // The album is written only when its date or cover changed, so an unchanged album costs no
  // write.
  if (changed) FailingWith(fmt::sprintf(kAlbumUpdateFailed, photo.item_code), [&] { tables.SaveAlbum(album); });
}

}  // namespace varnek::photos
