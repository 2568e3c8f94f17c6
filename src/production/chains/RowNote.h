#pragma once
// The links of a job order row, kept by the management system in the row's note (RIGHEORDC.NOTE) as a small
// tagged text: "MACC:12+14-20;LAVO:F01;VEIC:7". Every route that reads or rewrites a row note goes through here.
#include <string>
#include <string_view>

namespace varnek::production {

// The machines that may do a row: the assigned one, a second one and an alternative (0: none). Written as the
// assigned code, then "+second" and "-alternative" when set: 12, 12+14, 12-20, 12+14-20.
struct RowMachines {
  int assigned = 0;
  int second = 0;
  int alternative = 0;

  std::string ToText() const;
  // Everything after the first "-" is the alternative, then everything after the first "+" the second, the rest
  // the assigned machine; a part that is not an integer reads as 0.
  static RowMachines Parse(std::string_view text);
  void Clear() { *this = RowMachines(); }
  // With a code other than 0: one of the three is that machine; with 0: the row has no machine at all.
  bool Fits(int machine) const;

  bool operator==(const RowMachines&) const = default;
};

// A row note: its machines, the working (RET_LAVORAZ.CODICE) and the vehicle (RET_VEICOLI.CODICE, 0: none).
struct RowNote {
  RowMachines machines;
  std::string working;
  int vehicle = 0;

  bool HasWorking() const { return !working.empty(); }
  bool HasVehicle() const { return vehicle != 0; }

  // "MACC:%s;LAVO:%s;VEIC:%d", always with all three tags.
  std::string ToText() const;
  // Pieces up to each ";", upper-cased; a piece starting with MACC, LAVO or VEIC gives that tag from its sixth
  // character on (the working and the vehicle without surrounding blanks, a vehicle that is not an integer as 0).
  // Other pieces are ignored; a later tag replaces an earlier one.
  static RowNote Parse(std::string_view text);

  bool operator==(const RowNote&) const = default;
};

}  // namespace varnek::production
