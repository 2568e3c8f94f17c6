#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "db/GeneratedKeyTable.h"
#include "db/Record.h"
#include "db/Statement.h"

namespace varnek::db {
class Database;
class Transaction;
}  // namespace varnek::db

namespace varnek::archive {

// ---------------------------------------------------------------------------------------------------------------
// The chain vocabulary, stored in VARNEKLOG as texts (the first value of each as the empty text, i.e. NULL)
// ---------------------------------------------------------------------------------------------------------------

enum class ReadingStatus { kUndefined, kEntering, kInvalid, kAbandoned, kConfirmed };
enum class ChainPosition { kNoPosition, kReading1, kReading2, kReading3, kReading4 };
enum class ChainKind { kNoKind, kOpening, kClosing };

// Stored text of each value, and back: exact comparison, anything unknown is the "not defined" value.
std::string_view ToText(ReadingStatus value);
std::string_view ToText(ChainPosition value);
std::string_view ToText(ChainKind value);
ReadingStatus ReadingStatusFromText(std::string_view text);
ChainPosition ChainPositionFromText(std::string_view text);
ChainKind ChainKindFromText(std::string_view text);

// Position number of a place in the chain (DATO1 is 1; not defined is 0), and the place of a position
// (anything outside 1..4 is not defined).
int PositionNumber(ChainPosition value);
ChainPosition PositionAt(int position);

// A set of places in a chain.
class ChainPositionSet {
 public:
  constexpr ChainPositionSet() = default;
  constexpr ChainPositionSet(std::initializer_list<ChainPosition> values) {
    for (ChainPosition value : values) Include(value);
  }
  constexpr void Include(ChainPosition value) { bits_ |= Bit(value); }
  constexpr void Exclude(ChainPosition value) { bits_ &= static_cast<uint8_t>(~Bit(value)); }
  constexpr bool Contains(ChainPosition value) const { return (bits_ & Bit(value)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool operator==(const ChainPositionSet&) const = default;

 private:
  static constexpr uint8_t Bit(ChainPosition value) { return static_cast<uint8_t>(1u << static_cast<int>(value)); }
  uint8_t bits_ = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------------------------

// One row of VARNEKLOG: one reading of an operator. A new record has every field zero or empty.
struct Reading {
  int32_t id = 0;                  // 0: not stored yet
  DateTime timestamp;              // time of the reading
  db::TextField<128> certificate;  // carried through unchanged
  int32_t user_code = 0;           // code of the operator
  db::TextField<64> input;         // the scanned text
  db::TextField<64> status;        // a ReadingStatus text
  db::TextField<128> message;      // message shown for the reading
  db::TextField<64> position;      // a ChainPosition text
  int32_t chain_id = 0;            // 0 while entering, -1 for abandoned or invalid readings
  db::TextField<10> chain_kind;    // a ChainKind text
  int32_t linked_chain_id = 0;     // the linked chain, 0 when none
  std::string note;                // no width limit
  int32_t flag1 = 0;
  int32_t situation_code = 0;
  db::TextField<64> button_code;  // control (button) of the reading

  ReadingStatus CurrentStatus() const { return ReadingStatusFromText(status.Str()); }
  void SetStatus(ReadingStatus value) { status = ToText(value); }
  ChainPosition CurrentPosition() const { return ChainPositionFromText(position.Str()); }
  void SetPosition(ChainPosition value) { position = ToText(value); }
  ChainKind CurrentChainKind() const { return ChainKindFromText(chain_kind.Str()); }
  void SetChainKind(ChainKind value) { chain_kind = ToText(value); }

  template <class V>
  void Columns(V& v) {
    v("ID", id, db::kKeyColumn);
    v("DATAORA", timestamp);
    v("CERTIFICATO", certificate);
    v("USER_AUTENTICAZ", user_code);
    v("DATOINPUT", input);
    v("STATUS", status);
    v("MESSAGGIO", message);
    v("CLASS_IN_CATENA", position);
    v("ID_CATENA", chain_id);  // -1 (abandoned or invalid) is a value like any other
    v("TIPO_CATENA", chain_kind);
    v("ID_CATENA_COLL", linked_chain_id);
    v("NOTE", note);
    v("FLAG1", flag1);
    v("CODICESITUAZIONE", situation_code);
    v("CONTROLLOCODICE", button_code);
  }

  void Assign(const Reading& source) { *this = source; }
  std::unique_ptr<Reading> Clone() const { return std::make_unique<Reading>(*this); }
  bool operator==(const Reading&) const = default;
};

// The readings of one chain in order (position 1 is DATO1), owned by the list.
class ReadingChain {
 public:
  using Items = std::vector<std::unique_ptr<Reading>>;

  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  // The record at index 0..Count()-1; any other index fails with OperationError.
  Reading& Item(int index) const;
  // The record at chain position 1..4 (DATO1..DATO4); a position the list lacks fails with OperationError.
  Reading& AtPosition(int position) const;
  Reading& Reading1() const { return AtPosition(1); }
  Reading& Reading2() const { return AtPosition(2); }
  Reading& Reading3() const { return AtPosition(3); }
  Reading& Reading4() const { return AtPosition(4); }
  Reading& First() const { return Item(0); }
  Reading& Last() const { return Item(Count() - 1); }

  // Appends and returns the record now owned by the list.
  Reading& Add(std::unique_ptr<Reading> record);
  Reading& Add(const Reading& record) { return Add(record.Clone()); }
  Reading& AddNew() { return Add(std::make_unique<Reading>()); }
  void Clear() { items_.clear(); }

  // Puts the records in chain position order (DATO1 first; records without a position last), keeping the
  // order of equal positions. A chain whose default DATO2 was written before its DATO1 comes back by row
  // order with DATO2 first.
  void SortByPosition();

  Items::const_iterator begin() const { return items_.begin(); }
  Items::const_iterator end() const { return items_.end(); }

  // Set on every record.
  void SetStatus(ReadingStatus value);
  void SetChainId(int32_t value);
  void SetChainKind(ChainKind value);
  void SetLinkedChainId(int32_t value);
  void SetFlag1(int32_t value);
  // Value of the first record; 0 (not defined) for an empty list.
  int32_t ChainId() const;
  ChainKind CurrentChainKind() const;
  int32_t FirstFlag1() const;
  // The positions present, by count alone: 1 record {Reading1}, 2 {Reading1, Reading2}, 3 adds Reading3, 4 or more add
  // Reading4.
  ChainPositionSet Completion() const;

 private:
  Items items_;
};

// ---------------------------------------------------------------------------------------------------------------
// Access
// ---------------------------------------------------------------------------------------------------------------

// One user's chains made under one button (CONTROLLOCODICE, the empty code matching rows without one). Only
// attendance looks its shifts up this way, so that a production chain holding the badge text is never closed as a
// shift; production chains are the user's whatever the button (the look-ups by user alone).
struct ChainOwner {
  int user = 0;
  std::string button;  // cut to the column's width, as the readings store it

  ChainOwner(int user_code, std::string_view button_code);
};

// VARNEKLOG on a connection and transaction of the caller; it never starts, commits or rolls back.
// Statements are prepared on first use and reused.
class ScanLog {
 public:
  explicit ScanLog(db::Transaction& transaction);
  ScanLog(const ScanLog&) = delete;
  ScanLog& operator=(const ScanLog&) = delete;

  db::Transaction& transaction() const { return transaction_; }

  // The user's readings not yet placed in a chain, oldest first, appended to the list.
  bool FindEntering(int user, ReadingChain& list);
  // The same in position order.
  bool FindEnteringByPosition(int user, ReadingChain& list);
  // The user's latest open chain (confirmed opening chain not linked to a closing one).
  bool FindUnlinkedOpeningChain(int user, int& chain_id);
  // The same, among the chains whose rows include the text `dato1`.
  bool FindUnlinkedOpeningChain(int user, const std::string& reading1, int& chain_id);
  // Every open chain of the user (or of the user and `dato1`), appended in the order returned.
  bool FindUnlinkedOpeningChains(int user, std::vector<int>& ids);
  bool FindUnlinkedOpeningChains(int user, const std::string& reading1, std::vector<int>& ids);
  // The owner's latest open chain whose rows include the text `dato1`, among the chains made under his button.
  bool FindUnlinkedOpeningChain(const ChainOwner& owner, const std::string& reading1, int& chain_id);
  // The rows of a chain in row order, appended to the list.
  bool LoadChain(int chain_id, ReadingChain& list);
  // The same in position order (ReadingChain::SortByPosition): a chain whose default DATO2 was written before its
  // DATO1 still has DATO1 at position 1.
  bool LoadChainByPosition(int chain_id, ReadingChain& list);
  // The user's latest accepted or entering reading.
  bool FindLatestReading(int user, Reading& record);
  // The ids of the user's latest `count` closing chains, newest first.
  bool FindLatestClosedChains(int user, int count, std::vector<int>& ids);
  // The log's DATOINPUT stores the text as it is (its character set holds every character).
  bool CanStoreInput(std::string_view text);
  // The record's scanned text and message as the log's columns can store them: each character their character
  // set cannot hold becomes '?'.
  void MakeStorable(Reading& record);
  // Writes the record by its key; a record with id 0 is new: it takes a new id, which it keeps, and is inserted
  // (an id already in the table fails instead of replacing that row).
  void UpdateOrInsert(Reading& record);
  // A new chain id.
  int NextChainId();

 private:
  bool AppendRows(db::Statement& statement, ReadingChain& list);
  bool AppendIds(db::Statement& statement, std::vector<int>& ids);
  bool FirstId(db::Statement& statement, int& chain_id);
  static db::Statement& BindOwner(db::Statement& statement, const ChainOwner& owner);
  // The text as the column can store it; the column's character set is looked up once, and only for a text
  // that is not plain ASCII (which every set holds).
  std::string StorableText(std::string_view text, const char* column, std::optional<int>& character_set);

  db::Transaction& transaction_;
  db::Statement entering_, unlinked_opening_, unlinked_opening_with_reading1_, chain_, latest_reading_,
      latest_closed_chains_, next_chain_id_;
  db::GeneratedKeyTable<Reading> readings_;
  db::Statement owned_unlinked_opening_with_reading1_;
  std::optional<int> input_character_set_, message_character_set_;
};

}  // namespace varnek::archive
