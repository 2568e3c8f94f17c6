/*
 * Reads and writes the operators' readings log, VARNEKLOG, through statements prepared once in the
 * constructor on the caller's transaction and rebound on every call. Query results are read either
 * into Reading records appended to a caller's ReadingChain, which owns them, or into lists of
 * chain ids. Chain status, position and kind are stored as texts and mapped to enum values through
 * fixed tables. Text to be written is checked against its column's character set, which is fetched
 * from the catalogue once per column and cached.
 */
#include "archive/ScanLog.h"

#include <fmt/printf.h>

#include <algorithm>
#include <array>

#include "common/Exceptions.h"
#include "db/Catalogue.h"
#include "db/Database.h"
#include "db/Row.h"
#include "db/Transaction.h"

namespace varnek::archive {

namespace {

// Each table is indexed by the enum value, so its order must follow the enum's declaration; index
// 0, the undefined value, is the empty text.
constexpr std::array<std::string_view, 5> kStatusTexts = {"", "ENTRANTE", "DATONONVALIDO", "DATOABBANDONATO",
                                                          "CONFERMATO"};
constexpr std::array<std::string_view, 5> kPositionTexts = {"", "DATO1", "DATO2", "DATO3", "DATO4"};
constexpr std::array<std::string_view, 3> kChainKindTexts = {"", "APERTURA", "CHIUSURA"};

constexpr const char* kIndexOutsideChain = "Indice %d non valido: la catena ha %d letture";
constexpr const char* kReadingOutsideChain = "Lettura DATO%d non presente: la catena ha %d letture";

// A chain as the lists of chains name it.
struct ChainIdRow {
  int32_t chain_id = 0;

  template <class V>
  void Columns(V& v) {
    v("ID_CATENA", chain_id);
  }
};

// The status and kind texts in the statements are the stored texts above.
constexpr const char* kSqlEntering =
    "SELECT *\n"
    "FROM VARNEKLOG\n"
    "WHERE USER_AUTENTICAZ=:USER_AUTENTICAZ\n"
    "AND ID_CATENA IS NULL\n"
    "ORDER BY ID";

const std::string kChainIdList = db::SelectList(db::ColumnNamesOf<ChainIdRow>());

// Open chains are confirmed opening rows with no linked closing chain; FirstId keeps only the
// first id the statement returns.
const std::string kSqlUnlinkedOpening = "SELECT DISTINCT " + kChainIdList +
                                        "\n"
                                        "FROM VARNEKLOG\n"
                                        "WHERE USER_AUTENTICAZ=:USER_AUTENTICAZ\n"
                                        "AND STATUS='CONFERMATO'\n"
                                        "AND TIPO_CATENA='APERTURA'\n"
                                        "AND ID_CATENA_COLL IS NULL\n"
                                        "ORDER BY ID DESC";

const std::string kSqlUnlinkedOpeningWithReading1 = "SELECT DISTINCT " + kChainIdList +
                                                    "\n"
                                                    "FROM VARNEKLOG\n"
                                                    "WHERE USER_AUTENTICAZ=:USER_AUTENTICAZ\n"
                                                    "AND STATUS='CONFERMATO'\n"
                                                    "AND TIPO_CATENA='APERTURA'\n"
                                                    "AND ID_CATENA_COLL IS NULL\n"
                                                    "AND DATOINPUT=:DATOINPUT\n"
                                                    "ORDER BY ID DESC";

constexpr const char* kSqlChain =
    "SELECT *\n"
    "FROM VARNEKLOG\n"
    "WHERE ID_CATENA=:ID_CATENA\n"
    "ORDER BY ID";

constexpr const char* kSqlLatestReading =
    "SELECT FIRST 1 *\n"
    "FROM VARNEKLOG\n"
    "WHERE USER_AUTENTICAZ=:USER_AUTENTICAZ\n"
    "AND STATUS IN('CONFERMATO','ENTRANTE')\n"
    "ORDER BY ID DESC";

// The count comes from :NUMEROELEMENTI, cast to INTEGER for FIRST; DISTINCT keeps each chain id
// once.
constexpr const char* kSqlLatestClosedChains =
    "SELECT FIRST (CAST(:NUMEROELEMENTI AS INTEGER)) DISTINCT(ID_CATENA) AS ID_CATENA\n"
    "FROM VARNEKLOG\n"
    "WHERE USER_AUTENTICAZ=:USER_AUTENTICAZ\n"
    "AND STATUS='CONFERMATO'\n"
    "AND TIPO_CATENA='CHIUSURA'\n"
    "ORDER BY DATAORA DESC";

// GEN_ID with step 1 advances the generator and returns its new value; RDB$DATABASE has one row,
// so exactly one value comes back.
constexpr const char* kSqlNextChainId = "SELECT GEN_ID(VARNEKLOG_IDCATENA,1) FROM RDB$DATABASE";

// The statement with one more condition before its ORDER BY: the rows were made under the owner's button.
std::string OwnedBy(std::string_view sql) {
  // The condition goes in before the last ORDER BY, so the statement must have one; the text
  // before it already ends with a line break. IS NOT DISTINCT FROM lets a NULL parameter match
  // rows holding NULL, which plain = would not.
  const size_t order = sql.rfind("ORDER BY");
  return std::string(sql.substr(0, order)) + "AND CONTROLLOCODICE IS NOT DISTINCT FROM :CONTROLLOCODICE\n" +
         std::string(sql.substr(order));
}

// The owner's button is cut to this width so that it compares equal to the stored code, which is
// cut the same way.
constexpr size_t kButtonWidth = decltype(Reading::button_code)::kWidth;

int32_t ChainIdOf(const db::Row& row) {
  ChainIdRow found;
  db::ReadColumns(row, found);
  return found.chain_id;
}

}  // namespace

std::string_view ToText(ReadingStatus value) { return db::ToStored(kStatusTexts, value); }
std::string_view ToText(ChainPosition value) { return db::ToStored(kPositionTexts, value); }
std::string_view ToText(ChainKind value) { return db::ToStored(kChainKindTexts, value); }
ReadingStatus ReadingStatusFromText(std::string_view text) { return db::FromStored<ReadingStatus>(kStatusTexts, text); }
ChainPosition ChainPositionFromText(std::string_view text) {
  return db::FromStored<ChainPosition>(kPositionTexts, text);
}
ChainKind ChainKindFromText(std::string_view text) { return db::FromStored<ChainKind>(kChainKindTexts, text); }

int PositionNumber(ChainPosition value) { return static_cast<int>(value); }

ChainPosition PositionAt(int position) {
  // 0 or 5 give kNoPosition; 1..4 map straight to DATO1..DATO4 by the enum's order.
  return position >= 1 && position <= 4 ? static_cast<ChainPosition>(position) : ChainPosition::kNoPosition;
}

// ---------------------------------------------------------------------------------------------------------------

Reading& ReadingChain::Item(int index) const {
  if (index < 0 || index >= Count()) throw OperationError(fmt::sprintf(kIndexOutsideChain, index, Count()));
  return *items_[static_cast<size_t>(index)];
}

Reading& ReadingChain::AtPosition(int position) const {
  if (position < 1 || position > Count()) throw OperationError(fmt::sprintf(kReadingOutsideChain, position, Count()));
  // Position n is simply index n-1, and the record's own position text is not checked. After
  // LoadChain in row order, position 1 is the first row, not necessarily DATO1.
  return *items_[static_cast<size_t>(position - 1)];
}

Reading& ReadingChain::Add(std::unique_ptr<Reading> record) {
  items_.push_back(std::move(record));
  // Records are held by unique_ptr, so the returned reference stays valid while the vector grows,
  // until Clear removes the record.
  return *items_.back();
}

void ReadingChain::SetStatus(ReadingStatus value) {
  for (auto& record : items_) record->SetStatus(value);
}
void ReadingChain::SetChainId(int32_t value) {
  for (auto& record : items_) record->chain_id = value;
}
void ReadingChain::SetChainKind(ChainKind value) {
  for (auto& record : items_) record->SetChainKind(value);
}
void ReadingChain::SetLinkedChainId(int32_t value) {
  for (auto& record : items_) record->linked_chain_id = value;
}
void ReadingChain::SetFlag1(int32_t value) {
  for (auto& record : items_) record->flag1 = value;
}

// Chain-wide values come from the first record only; the setters above keep every record equal.
int32_t ReadingChain::ChainId() const { return Empty() ? 0 : items_.front()->chain_id; }
ChainKind ReadingChain::CurrentChainKind() const {
  return Empty() ? ChainKind::kNoKind : items_.front()->CurrentChainKind();
}
int32_t ReadingChain::FirstFlag1() const { return Empty() ? 0 : items_.front()->flag1; }

void ReadingChain::SortByPosition() {
  // No position ranks 5, after DATO4. stable_sort keeps row order among equal ranks, so [DATO2,
  // DATO1, none] becomes [DATO1, DATO2, none].
  auto rank = [](const std::unique_ptr<Reading>& record) {
    const int position = PositionNumber(record->CurrentPosition());
    return position == 0 ? 5 : position;
  };
  std::stable_sort(items_.begin(), items_.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
}

ChainPositionSet ReadingChain::Completion() const {
  ChainPositionSet result;
  for (int position = 1; position <= 4 && position <= Count(); ++position) result.Include(PositionAt(position));
  return result;
}

// ---------------------------------------------------------------------------------------------------------------

ChainOwner::ChainOwner(int user_code, std::string_view button_code)
    : user(user_code), button(db::CutText(button_code, kButtonWidth)) {}

// ---------------------------------------------------------------------------------------------------------------

ScanLog::ScanLog(db::Transaction& transaction)
    : transaction_(transaction),
      entering_(transaction, kSqlEntering),
      unlinked_opening_(transaction, kSqlUnlinkedOpening),
      unlinked_opening_with_reading1_(transaction, kSqlUnlinkedOpeningWithReading1),
      chain_(transaction, kSqlChain),
      latest_reading_(transaction, kSqlLatestReading),
      latest_closed_chains_(transaction, kSqlLatestClosedChains),
      next_chain_id_(transaction, kSqlNextChainId),
      readings_(transaction, "VARNEKLOG", "VARNEKLOG_ID"),
      owned_unlinked_opening_with_reading1_(transaction, OwnedBy(kSqlUnlinkedOpeningWithReading1)) {}

db::Statement& ScanLog::BindOwner(db::Statement& statement, const ChainOwner& owner) {
  statement.Bind("USER_AUTENTICAZ", owner.user);
  db::BindOrNull(statement, "CONTROLLOCODICE", owner.button);
  return statement;
}

// Each fetched row fills a new record appended to the list, and records already in the list stay.
// The result tells only whether this run added any, so it is false on an empty result even when
// the list is not empty.
bool ScanLog::AppendRows(db::Statement& statement, ReadingChain& list) {
  bool added = false;
  statement.Execute();
  while (statement.Fetch()) {
    db::ReadColumns(statement.Current(), list.AddNew());
    added = true;
  }
  return added;
}

bool ScanLog::AppendIds(db::Statement& statement, std::vector<int>& ids) {
  bool any = false;
  statement.Execute();
  while (statement.Fetch()) {
    ids.push_back(ChainIdOf(statement.Current()));
    any = true;
  }
  return any;
}

bool ScanLog::FirstId(db::Statement& statement, int& chain_id) {
  // Only the first row is read; chain_id is left untouched when there is none.
  if (!statement.ExecuteAndFetchFirst()) return false;
  chain_id = ChainIdOf(statement.Current());
  return true;
}

bool ScanLog::FindEntering(int user, ReadingChain& list) {
  entering_.Bind("USER_AUTENTICAZ", user);
  return AppendRows(entering_, list);
}

bool ScanLog::FindUnlinkedOpeningChain(int user, int& chain_id) {
  unlinked_opening_.Bind("USER_AUTENTICAZ", user);
  return FirstId(unlinked_opening_, chain_id);
}

bool ScanLog::FindUnlinkedOpeningChain(int user, const std::string& reading1, int& chain_id) {
  unlinked_opening_with_reading1_.Bind("USER_AUTENTICAZ", user).Bind("DATOINPUT", reading1);
  return FirstId(unlinked_opening_with_reading1_, chain_id);
}

bool ScanLog::FindUnlinkedOpeningChains(int user, std::vector<int>& ids) {
  unlinked_opening_.Bind("USER_AUTENTICAZ", user);
  return AppendIds(unlinked_opening_, ids);
}

bool ScanLog::FindUnlinkedOpeningChains(int user, const std::string& reading1, std::vector<int>& ids) {
  unlinked_opening_with_reading1_.Bind("USER_AUTENTICAZ", user).Bind("DATOINPUT", reading1);
  return AppendIds(unlinked_opening_with_reading1_, ids);
}

bool ScanLog::FindUnlinkedOpeningChain(const ChainOwner& owner, const std::string& reading1, int& chain_id) {
  // BindOwner binds user and button and returns the same statement, so DATOINPUT is bound on it
  // before it runs.
  return FirstId(BindOwner(owned_unlinked_opening_with_reading1_, owner).Bind("DATOINPUT", reading1), chain_id);
}

bool ScanLog::LoadChain(int chain_id, ReadingChain& list) {
  chain_.Bind("ID_CATENA", chain_id);
  return AppendRows(chain_, list);
}

bool ScanLog::LoadChainByPosition(int chain_id, ReadingChain& list) {
  // The whole list is sorted, records present before the call included, while the result still
  // reports only whether rows were found.
  const bool found = LoadChain(chain_id, list);
  list.SortByPosition();
  return found;
}

bool ScanLog::FindEnteringByPosition(int user, ReadingChain& list) {
  const bool found = FindEntering(user, list);
  list.SortByPosition();
  return found;
}

bool ScanLog::FindLatestReading(int user, Reading& record) {
  latest_reading_.Bind("USER_AUTENTICAZ", user);
  // The record is overwritten only when a row is found.
  if (!latest_reading_.ExecuteAndFetchFirst()) return false;
  db::ReadColumns(latest_reading_.Current(), record);
  return true;
}

bool ScanLog::FindLatestClosedChains(int user, int count, std::vector<int>& ids) {
  latest_closed_chains_.Bind("NUMEROELEMENTI", count).Bind("USER_AUTENTICAZ", user);
  return AppendIds(latest_closed_chains_, ids);
}

std::string ScanLog::StorableText(std::string_view text, const char* column, std::optional<int>& character_set) {
  // Plain ASCII is returned as it is, without touching the catalogue. Only for other text is the
  // column's character set looked up, once, and kept in the optional passed in.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(text);
  if (!character_set) character_set = db::ColumnCharacterSet("VARNEKLOG", column, transaction_.Owner(), &transaction_);
  return db::TextStorableIn(*character_set, text);
}

bool ScanLog::CanStoreInput(std::string_view text) {
  // The text fits when converting it changes nothing; any character turned into something else
  // makes the comparison fail.
  return StorableText(text, "DATOINPUT", input_character_set_) == text;
}

void ScanLog::MakeStorable(Reading& record) {
  // Each column keeps its own cached set, because DATOINPUT and MESSAGGIO are looked up
  // separately.
  record.input = StorableText(record.input.Str(), "DATOINPUT", input_character_set_);
  record.message = StorableText(record.message.Str(), "MESSAGGIO", message_character_set_);
}

void ScanLog::UpdateOrInsert(Reading& record) { readings_.Save(record); }

int ScanLog::NextChainId() { return static_cast<int>(db::NextGeneratorValue(next_chain_id_)); }

}  // namespace varnek::archive
