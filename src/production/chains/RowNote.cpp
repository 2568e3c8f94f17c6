/*
 * Reads and writes a job-order row's note: semicolon-separated tags MACC, LAVO and VEIC. The MACC
 * value itself holds up to three machine numbers written as "assigned+second-alternative". ToText
 * always writes all three tags in that fixed order; Parse accepts them in any order and case.
 */
#include "production/chains/RowNote.h"

#include <fmt/format.h>

#include "common/TextUtils.h"

namespace varnek::production {

namespace {

// The text after the first `separator` (empty when there is none); `text` keeps what comes before it.
std::string_view SplitOffAfter(std::string_view& text, char separator) {
  // Cutting `text` at the separator means a later split searches only what comes before it.
  const size_t at = text.find(separator);
  if (at == std::string_view::npos) return {};
  std::string_view after = text.substr(at + 1);
  text = text.substr(0, at);
  return after;
}

// A tag's value: the piece from its sixth character on (after "TAG:").
std::string_view TagValue(std::string_view piece) { return piece.size() > 5 ? piece.substr(5) : std::string_view(); }

}  // namespace

std::string RowMachines::ToText() const {
  std::string text = std::to_string(assigned);
  // A second or alternative of zero or less is left out: assigned 3, second 0, alternative 7 gives
  // "3-7", which Parse reads back as 3, 0, 7.
  if (second > 0) text += "+" + std::to_string(second);
  if (alternative > 0) text += "-" + std::to_string(alternative);
  return text;
}

RowMachines RowMachines::Parse(std::string_view text) {
  RowMachines machines;
  // "-" is split off first, so "+" is searched only in what comes before the first "-".
  machines.alternative = StrToIntDef(SplitOffAfter(text, '-'), 0);
  machines.second = StrToIntDef(SplitOffAfter(text, '+'), 0);
  machines.assigned = StrToIntDef(text, 0);
  return machines;
}

bool RowMachines::Fits(int machine) const {
  // Machine 0 fits only a row with no machine at all.
  if (machine == 0) return assigned == 0 && second == 0 && alternative == 0;
  return machine == assigned || machine == second || machine == alternative;
}

std::string RowNote::ToText() const {
  return fmt::format("MACC:{};LAVO:{};VEIC:{}", machines.ToText(), working, vehicle);
}

RowNote RowNote::Parse(std::string_view text) {
  RowNote note;
  size_t start = 0;
  // The `<=` comparison makes empty text or a trailing ";" yield one empty piece, which matches no
  // tag.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    // Pieces are uppercased before matching, so LAVO values come out uppercased. A repeated tag
    // overwrites the earlier one.
    const std::string piece = UpperAscii(text.substr(start, end - start));
    if (piece.starts_with("MACC"))
      note.machines = RowMachines::Parse(TagValue(piece));
    else if (piece.starts_with("LAVO"))
      note.working = Trim(TagValue(piece));
    else if (piece.starts_with("VEIC"))
      note.vehicle = StrToIntDef(Trim(TagValue(piece)), 0);
    start = end + 1;
  }
  return note;
}

}  // namespace varnek::production
