#pragma once
// Item photos: one QIMITEMPHOTO row per photo or video filed for an item, and the routing rules that decide
// where a photo goes (stored in VARNEKCONTROL and in the photo row).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "db/GeneratedKeyTable.h"
#include "db/Record.h"
#include "db/StatementCache.h"

namespace varnek::archive {

// Where a photo is filed below the root folder; the stored values are not the positions.
enum class RoutingRule {
  kRootOnly,               // the root, no sub-folder (0)
  kCustomerName,           // customer's name, then the date (1)
  kPatient,                // item code and patient name, then the date (2)
  kArticleMaster,          // the root; item code and extension from the article master (3)
  kCustomerNamePhotoCode,  // customer's name, file name rewritten, date unless a photo code (4)
  kJobOrder,               // not a photo rule (5)
  kCustomerAfterCli,       // customer named by the code after "CLI", then the date (10)
  kSupplierAfterFor,       // supplier named by the code after "FOR", then the date (11)
  kLookupTable,            // a value read from a configured table, then the date (12)
  kDocument,               // the item code (a SERDOC), then the date; attached to that document (120)
};
int StoredValueOf(RoutingRule rule);
// A value that is none of the stored ones reads as kRootOnly.
RoutingRule RoutingRuleOf(int stored);

inline constexpr const char* kActiveStatus = "ATTIVO";
inline constexpr const char* kReservedClass = "RISERVATO";
inline constexpr const char* kCoverClass = "COVER";
inline constexpr const char* kCoverTag = "<COVER>";
inline constexpr const char* kTitleTag = "<TITLE>";

// A row of QIMITEMPHOTO.
struct ItemPhoto {
  int id = 0;
  DateTime taken_at;
  int16_t operator_code = 0;
  std::string certificate;
  std::string item_code;
  std::string code_extension;
  std::string file_name;  // its extension is replaced by the stored one when the full name is built
  std::string status;
  db::TextField<64> title;
  std::string notes;
  std::string classification;
  int routing_rule = 0;  // stored value
  std::string folder;
  std::string file_extension;  // without leading dot

  template <class V>
  void Columns(V& v) {
    v("ID", id, db::kKeyColumn);
    v("DATAORA", taken_at);
    v("CODICEOPERATORE", operator_code);
    v("CERTIFICATO", certificate);
    v("CODICEITEM", item_code);
    v("ESTENSIONECODICE", code_extension);
    v("NOMEFILE", file_name);
    v("STATUS", status);
    v("TITOLO", title);
    v("NOTE", notes);
    v("CLASSIFICAZIONE", classification);
    v("REGOLAINSTRADAMENTOFOTO", routing_rule);
    v("PERCORSOFOTO", folder);
    v("ESTENSIONE_FILE", file_extension);
  }

  RoutingRule Rule() const { return RoutingRuleOf(routing_rule); }
  void SetRule(RoutingRule rule) { routing_rule = StoredValueOf(rule); }
  // Stores the extension without one leading ".".
  void SetFileExtension(std::string_view extension);
  // The folder, then the file name with its extension replaced: ".jpg" when none is stored, the stored one
  // as it is when it begins with ".", else "." and the stored one in lower case.
  std::string FullFileName() const;
  // Whether the full file name would lead out of the folder (see LeadsOutOfFolder), or the folder itself has ".."
  // steps. Any folder is allowed otherwise: the management system keeps photos where it likes.
  bool LeadsOutOfItsFolder() const;
  bool IsCover() const { return classification == kCoverClass; }

 private:
  // The file name with its extension replaced.
  std::string StoredName() const;
};

// Whether notes carry the cover tag (exact case).
bool HasCoverTag(std::string_view notes);

// QIMITEMPHOTO over one transaction; statements prepared on first use and kept.
class ItemPhotoTable {
 public:
  explicit ItemPhotoTable(db::Transaction& transaction)
      : statements_(transaction), photos_(transaction, "QIMITEMPHOTO", "IDQIMITEMPHOTOCOUNTER") {}

  // Inserts by the write convention; a record with ID 0 takes the next IDQIMITEMPHOTOCOUNTER value first.
  void Insert(ItemPhoto& photo) { photos_.Insert(photo); }
  bool Find(int id, ItemPhoto& to);
  // The photos of an item, newest first: those stored under the code, and those of the article-master rule
  // whose code and extension together make it.
  std::vector<ItemPhoto> PhotosOfItem(const std::string& item_code);
  // Clears the cover mark of every other photo queued for the album (keep_id 0: of every photo).
  void ResetCover(int album_id, int keep_id);

 private:
  db::StatementCache statements_;
  db::GeneratedKeyTable<ItemPhoto> photos_;
};

}  // namespace varnek::archive
