#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "db/Record.h"
#include "db/Statement.h"

namespace varnek {

class Database;
class Transaction;
class Row;

// ---------------------------------------------------------------------------------------------------------------
// The chain vocabulary, stored in VARNEKLOG as texts (the first value of each as the empty text, i.e. NULL)
// ---------------------------------------------------------------------------------------------------------------

enum class TStatus { sNonDefinito, sEntrante, sDatoNonValido, sDatoAbbandonato, sConfermato };
enum class TClassInCatena { cicNonDefinito, cicDato1, cicDato2, cicDato3, cicDato4 };
enum class TTipoCatena { tcNonDefinito, tcApertura, tcChiusura };

// Stored text of each value, and back: exact comparison, anything unknown is the "not defined" value.
std::string_view ToText(TStatus value);
std::string_view ToText(TClassInCatena value);
std::string_view ToText(TTipoCatena value);
TStatus StatusFromText(std::string_view text);
TClassInCatena ClassInCatenaFromText(std::string_view text);
TTipoCatena TipoCatenaFromText(std::string_view text);

// Position number of a place in the chain (DATO1 is 1; not defined is 0), and the place of a position
// (anything outside 1..4 is not defined).
int Posizione(TClassInCatena value);
TClassInCatena ClassInCatenaDiPosizione(int posizione);

// A set of places in a chain.
class TClassInCatenaSet {
 public:
  constexpr TClassInCatenaSet() = default;
  constexpr TClassInCatenaSet(std::initializer_list<TClassInCatena> values) {
    for (TClassInCatena value : values) Include(value);
  }
  constexpr void Include(TClassInCatena value) { FBits |= Bit(value); }
  constexpr void Exclude(TClassInCatena value) { FBits &= static_cast<uint8_t>(~Bit(value)); }
  constexpr bool Contains(TClassInCatena value) const { return (FBits & Bit(value)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr bool operator==(const TClassInCatenaSet&) const = default;

 private:
  static constexpr uint8_t Bit(TClassInCatena value) { return static_cast<uint8_t>(1u << static_cast<int>(value)); }
  uint8_t FBits = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------------------------

// One row of VARNEKLOG: one reading of an operator. A new record has every field zero or empty.
struct TVarnekLogData {
  int32_t Id = 0;                  // 0: not stored yet
  TDateTime DataOra;               // time of the reading
  TTextField<128> Certificato;     // carried through unchanged
  int32_t UserAutenticaz = 0;      // code of the operator
  TTextField<64> DatoInput;        // the scanned text
  TTextField<64> Status;           // a TStatus text
  TTextField<128> Messaggio;       // message shown for the reading
  TTextField<64> ClassInCatena;    // a TClassInCatena text
  int32_t IdCatena = 0;            // 0 while entering, -1 for abandoned or invalid readings
  TTextField<10> TipoCatena;       // a TTipoCatena text
  int32_t IdCatenaColl = 0;        // the linked chain, 0 when none
  std::string Note;                // no width limit
  int32_t Flag1 = 0;
  int32_t CodiceSituazione = 0;
  TTextField<64> ControlloCodice;  // control (button) of the reading

  TStatus GetStatus() const { return StatusFromText(Status.Str()); }
  void SetStatus(TStatus value) { Status = ToText(value); }
  TClassInCatena GetClassInCatena() const { return ClassInCatenaFromText(ClassInCatena.Str()); }
  void SetClassInCatena(TClassInCatena value) { ClassInCatena = ToText(value); }
  TTipoCatena GetTipoCatena() const { return TipoCatenaFromText(TipoCatena.Str()); }
  void SetTipoCatena(TTipoCatena value) { TipoCatena = ToText(value); }

  void Assign(const TVarnekLogData& source) { *this = source; }
  std::unique_ptr<TVarnekLogData> Clone() const { return std::make_unique<TVarnekLogData>(*this); }
  bool operator==(const TVarnekLogData&) const = default;
};

// The readings of one chain in order (position 1 is DATO1), owned by the list.
class TVarnekLogCatenaData {
 public:
  using Items = std::vector<std::unique_ptr<TVarnekLogData>>;

  int Count() const { return static_cast<int>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  // The record at index 0..Count()-1; any other index fails with EOperationError.
  TVarnekLogData& Item(int index) const;
  // The record at chain position 1..4 (DATO1..DATO4); a position the list lacks fails with EOperationError.
  TVarnekLogData& Dato(int posizione) const;
  TVarnekLogData& Dato1() const { return Dato(1); }
  TVarnekLogData& Dato2() const { return Dato(2); }
  TVarnekLogData& Dato3() const { return Dato(3); }
  TVarnekLogData& Dato4() const { return Dato(4); }
  TVarnekLogData& First() const { return Item(0); }
  TVarnekLogData& Last() const { return Item(Count() - 1); }

  // Appends and returns the record now owned by the list.
  TVarnekLogData& Add(std::unique_ptr<TVarnekLogData> record);
  TVarnekLogData& Add(const TVarnekLogData& record) { return Add(record.Clone()); }
  TVarnekLogData& AddNew() { return Add(std::make_unique<TVarnekLogData>()); }
  void Clear() { FItems.clear(); }

  Items::const_iterator begin() const { return FItems.begin(); }
  Items::const_iterator end() const { return FItems.end(); }

  // Set on every record.
  void SetStatus(TStatus value);
  void SetIdCatena(int32_t value);
  void SetTipoCatena(TTipoCatena value);
  void SetIdCatenaColl(int32_t value);
  void SetFlag1(int32_t value);
  // Value of the first record; 0 (not defined) for an empty list.
  int32_t GetIdCatena() const;
  TTipoCatena GetTipoCatena() const;
  int32_t GetFlag1() const;
  // The positions present, by count alone: 1 record {Dato1}, 2 {Dato1, Dato2}, 3 adds Dato3, 4 or more add Dato4.
  TClassInCatenaSet GetCompletamento() const;

 private:
  Items FItems;
};

// ---------------------------------------------------------------------------------------------------------------
// Access
// ---------------------------------------------------------------------------------------------------------------

// Fills a record from a VARNEKLOG row (NULL reads as 0 or empty; texts cut to their widths).
void LeggiVarnekLog(const Row& row, TVarnekLogData& record);

// VARNEKLOG on a connection and transaction of the caller; it never starts, commits or rolls back.
// Statements are prepared on first use and reused.
class TVarnekLogDataAccess {
 public:
  TVarnekLogDataAccess(Database& database, Transaction& transaction);
  TVarnekLogDataAccess(const TVarnekLogDataAccess&) = delete;
  TVarnekLogDataAccess& operator=(const TVarnekLogDataAccess&) = delete;

  Database& GetDatabase() const { return FDatabase; }
  Transaction& GetTransaction() const { return FTransaction; }

  // The user's readings not yet placed in a chain, oldest first, appended to the list.
  bool FindEntranti(int user, TVarnekLogCatenaData& list);
  // The user's latest open chain (confirmed opening chain not linked to a closing one).
  bool FindCatenaAperturaNonCollegata(int user, int& idCatena);
  // The same, among the chains whose rows include the text `dato1`.
  bool FindCatenaAperturaNonCollegata(int user, const std::string& dato1, int& idCatena);
  // Every open chain of the user (or of the user and `dato1`), appended in the order returned.
  bool FindCateneAperturaNonCollegate(int user, std::vector<int>& ids);
  bool FindCateneAperturaNonCollegate(int user, const std::string& dato1, std::vector<int>& ids);
  // The rows of a chain in row order, appended to the list.
  bool LoadCatena(int idCatena, TVarnekLogCatenaData& list);
  // The user's latest accepted or entering reading.
  bool FindUltimaRilevazione(int user, TVarnekLogData& record);
  // The ids of the user's latest `count` closing chains, newest first.
  bool FindUltimeCateneChiuse(int user, int count, std::vector<int>& ids);
  // Writes the record by its key; a record with Id 0 first takes a new id, which it keeps.
  void UpdateOrInsert(TVarnekLogData& record);
  // A new chain id.
  int GenIdCatena();

 private:
  bool AppendRows(Statement& statement, TVarnekLogCatenaData& list);
  bool AppendIds(Statement& statement, std::vector<int>& ids);
  bool FirstId(Statement& statement, int& idCatena);

  Database& FDatabase;
  Transaction& FTransaction;
  Statement FEntranti, FAperturaNonCollegata, FAperturaNonCollegataDato1, FCatena, FUltimaRilevazione,
      FUltimeCateneChiuse, FUpdateOrInsert, FGenId, FGenIdCatena;
};

}  // namespace varnek
