/*
 * Converts routing rules to and from their stored numbers, builds a photo's stored file name and
 * reads and updates QIMITEMPHOTO through statements kept in the table's cache. StoredName feeds
 * both FullFileName and LeadsOutOfItsFolder, so the name that is checked is the same one that is
 * built.
 */
#include "archive/ItemPhoto.h"

#include <array>

#include "archive/ExternalDocuments.h"
#include "common/Exceptions.h"
#include "common/FileNames.h"
#include "common/TextUtils.h"

namespace varnek::archive {

namespace {

// Indexed by RoutingRule position. Position 9, kDocument, is stored as 120, so this order must
// follow the enum's order.
constexpr std::array<int, 10> kStoredRules = {0, 1, 2, 3, 4, 5, 10, 11, 12, 120};

constexpr const char* kSqlFind = "SELECT * FROM QIMITEMPHOTO WHERE ID=:ID";
// A NULL ESTENSIONECODICE counts as empty. An article-master row with code AB12 and extension X
// matches item AB12X, and one with no extension matches AB12.
constexpr const char* kSqlOfItem =
    "SELECT * FROM QIMITEMPHOTO WHERE CODICEITEM=:CODICEITEM OR (REGOLAINSTRADAMENTOFOTO=:REGOLAINSTRADAMENTOFOTO "
    "AND CODICEITEM||COALESCE(ESTENSIONECODICE,'')=:CODICEITEM) ORDER BY DATAORA DESC";
// Only photos logged in QIMTRANSFLOG for the album and classed COVER are cleared. IS DISTINCT FROM
// stays true for every such photo when :ID is NULL.
constexpr const char* kSqlResetCover =
    "MERGE INTO QIMITEMPHOTO A USING (SELECT C.IDITEMPHOTO FROM QIMTRANSFLOG C LEFT JOIN QIMITEMPHOTO D ON "
    "C.IDITEMPHOTO=D.ID WHERE C.IDALBUM=:IDALBUM AND D.CLASSIFICAZIONE='COVER' AND D.ID IS DISTINCT FROM :ID) B "
    "ON A.ID=B.IDITEMPHOTO WHEN MATCHED THEN UPDATE SET A.CLASSIFICAZIONE=NULL";

}  // namespace

int StoredValueOf(RoutingRule rule) { return db::ToStored(kStoredRules, rule); }

RoutingRule RoutingRuleOf(int stored) { return db::FromStored<RoutingRule>(kStoredRules, stored); }

void ItemPhoto::SetFileExtension(std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  file_extension = extension;
}

std::string ItemPhoto::StoredName() const {
  std::string extension;
  // Name photo.tif with stored extension PNG gives photo.png. A stored .PNG is kept as .PNG, not
  // lowered.
  if (file_extension.empty())
    extension = ".jpg";
  else if (file_extension.front() == '.')
    extension = file_extension;
  else
    extension = "." + LowerAscii(file_extension);
  return ChangeExtension(file_name, extension);
}

std::string ItemPhoto::FullFileName() const { return JoinPath(folder, StoredName()); }

bool ItemPhoto::LeadsOutOfItsFolder() const {
  // A folder with ".." steps is refused before the name is checked against it.
  return HasParentStep(folder) || LeadsOutOfFolder(folder, {}, StoredName());
}

bool HasCoverTag(std::string_view notes) { return notes.find(kCoverTag) != std::string_view::npos; }

bool ItemPhotoTable::Find(int id, ItemPhoto& to) {
  db::Statement& query = statements_(kSqlFind).Bind("ID", id);
  if (!query.FindFirst()) return false;
  db::ReadColumns(query.Current(), to);
  return true;
}

std::vector<ItemPhoto> ItemPhotoTable::PhotosOfItem(const std::string& item_code) {
  db::Statement& query = statements_(kSqlOfItem)
                             .Bind("CODICEITEM", item_code)
                             .Bind("REGOLAINSTRADAMENTOFOTO", StoredValueOf(RoutingRule::kArticleMaster));
  std::vector<ItemPhoto> photos;
  try {
    query.Execute();
  } catch (const DatabaseError& error) {
    if (error.ValueDoesNotFit()) return photos;  // a code no row can hold
    throw;
  }
  while (query.Fetch()) db::ReadColumns(query.Current(), photos.emplace_back());
  return photos;
}

void ItemPhotoTable::ResetCover(int album_id, int keep_id) {
  db::Statement& merge = statements_(kSqlResetCover).Bind("IDALBUM", album_id);
  // A NULL keep id excludes no photo, so every cover queued for the album is cleared.
  if (keep_id == 0)
    merge.BindNull("ID");
  else
    merge.Bind("ID", keep_id);
  merge.Execute();
}

}  // namespace varnek::archive
