/*
 * Reads and edits INI text while keeping every original line, so writing a value changes only its
 * own line and the rest of the file stays as it was. SetText splits the text into lines_, and
 * Reindex rebuilds sections_ from them, recording the line index of each section and entry. Every
 * edit changes lines_ and then calls Reindex, because insertions shift those indices. Lookups go
 * through FindSection and FindEntry, both ignoring case and surrounding spaces. Current shares one
 * parsed instance per file name, reloading it when the file's stat data change, and Save replaces
 * the file through a rename.
 */
#include "common/IniFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "common/TextUtils.h"

namespace varnek {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Strips one pair of matching quotes, single or double; "'a\"" keeps both its quotes.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

bool WriteWhole(const std::string& fileName, const std::string& content) {
  std::FILE* f = std::fopen(fileName.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  // fclose is checked as well as fwrite, since buffered bytes can still fail to reach the file
  // when it is closed.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

// A file that cannot be opened or fully read leaves an instance with no lines. loaded_ is set only
// once the whole content was read.
IniFile::IniFile(std::string fileName) : file_name_(std::move(fileName)), strip_quotes_(true) {
  std::ifstream in(file_name_, std::ios::binary);
  if (!in) return;
  const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return;
  loaded_ = true;
  SetText(content);
}

std::shared_ptr<const IniFile> IniFile::Current(const std::string& file_name) {
  struct Cached {
    struct stat seen;
    std::shared_ptr<const IniFile> ini;
  };
  static std::mutex mutex;
  static std::map<std::string, Cached> cache;

  struct stat now {};
  // A missing file is not cached, so a file created later is read on the next call.
  if (stat(file_name.c_str(), &now) != 0) return std::make_shared<const IniFile>(file_name);  // missing: empty
  // The cached copy is reused only when inode, device, size and both timestamps match to the
  // nanosecond. A rename by Save gives a new inode, so a replaced file is reread even within the
  // same second.
  const auto same = [&](const struct stat& seen) {
    return seen.st_ino == now.st_ino && seen.st_dev == now.st_dev && seen.st_size == now.st_size &&
           seen.st_mtim.tv_sec == now.st_mtim.tv_sec && seen.st_mtim.tv_nsec == now.st_mtim.tv_nsec &&
           seen.st_ctim.tv_sec == now.st_ctim.tv_sec && seen.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
  };
  {
    std::lock_guard lock(mutex);
    auto it = cache.find(file_name);
    if (it != cache.end() && same(it->second.seen)) return it->second.ini;
  }
  // The file is parsed outside the lock, so two callers may both parse it; the later store
  // replaces the earlier one, and each caller gets a complete instance.
  auto ini = std::make_shared<const IniFile>(file_name);
  std::lock_guard lock(mutex);
  cache[file_name] = Cached{now, ini};
  return ini;
}

// The instance has no file name, so UpdateFile on it throws.
IniFile IniFile::FromText(std::string_view text) {
  IniFile ini;
  ini.SetText(text);
  return ini;
}

// Loads the file, changes one value and saves it. For a missing file, the result holds just the
// new section and key.
void IniFile::WriteValueToFile(const std::string& fileName, std::string_view section, std::string_view key,
                               std::string_view value) {
  IniFile ini(fileName);
  ini.WriteString(section, key, value);
  ini.UpdateFile();
}

void IniFile::SetText(std::string_view text) {
  // The leading mark is remembered so that Text() writes it back.
  bom_ = text.starts_with(kBom);
  if (bom_) text.remove_prefix(kBom.size());
  lines_.clear();
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines_.emplace_back(text.substr(start));
      break;
    }
    lines_.emplace_back(text.substr(start, end - start));
    // "\r\n" counts as one break, and a lone '\r' or '\n' as one each, so "a\r\n\nb" gives "a", ""
    // and "b". A final break adds no empty line.
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  Reindex();
}

void IniFile::Reindex() {
  sections_.clear();
  Section* current = nullptr;  // null before the first section and inside a repeated one
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string_view line = TrimView(lines_[i]);
    // Only ';' marks a comment; a line starting with '#' is parsed like any other.
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      std::string_view name = line.substr(1);
      // The name ends at the first ']' or at the end of the line, so "[Db" reads as section "Db".
      name = TrimView(name.substr(0, name.find(']')));
      current = nullptr;
      // A section repeated later in the file is skipped whole: current stays null, its keys are
      // ignored, and reads and writes reach only the first one.
      if (!FindSection(name)) current = &sections_.emplace_back(Section{std::string(name), i, {}});
      continue;
    }
    const size_t eq = line.find('=');
    if (!current || eq == std::string_view::npos) continue;
    const std::string_view key = TrimView(line.substr(0, eq));
    if (key.empty()) continue;
    // Moves last_line to this key line, so a new key is written after the section's last key
    // rather than after whatever follows it.
    current->last_line = i;
    bool seen = false;
    // A repeated key keeps its first value, which is the one reads return and WriteString changes.
    for (const Entry& e : current->entries) seen = seen || SameText(e.key, key);
    if (!seen) current->entries.push_back(Entry{std::string(key), std::string(TrimView(line.substr(eq + 1))), i});
  }
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  name = TrimView(name);
  for (const Section& s : sections_)
    if (SameText(s.name, name)) return &s;
  return nullptr;
}

const IniFile::Entry* IniFile::FindEntry(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  key = TrimView(key);
  for (const Entry& e : s->entries)
    if (SameText(e.key, key)) return &e;
  return nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view default_value) const {
  const Entry* e = FindEntry(section, key);
  if (!e) return std::string(default_value);
  // The quotes are removed only from the value returned; the line in lines_ keeps them.
  return std::string(strip_quotes_ ? Unquote(e->value) : std::string_view(e->value));
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int default_value) const {
  // A missing key is passed on as an empty text.
  return StrToIntDef(ReadString(section, key), default_value);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool default_value) const {
  // True for any integer other than 0; the default is passed through as 1 or 0.
  return ReadInteger(section, key, default_value ? 1 : 0) != 0;
}

bool IniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindEntry(section, key) != nullptr;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  if (const Section* s = FindSection(section))
    for (const Entry& e : s->entries) keys.push_back(e.key);
  return keys;
}

std::vector<std::string> IniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  section = TrimView(section);
  key = TrimView(key);
  if (const Entry* e = FindEntry(section, key)) {
    // Keep the key as spelled in the file, and anything before it.
    std::string& line = lines_[e->line];
    // Everything after the first '=' is replaced, including any spaces before the old value:
    // "Porta = 80" written with "81" becomes "Porta =81".
    line.erase(line.find('=') + 1);
    line.append(value);
  } else if (const Section* s = FindSection(section)) {
    // The new key goes just after the section's last key line as Reindex recorded it, so blank or
    // comment lines that followed that key stay after the new one.
    const auto at = lines_.begin() + static_cast<std::ptrdiff_t>(s->last_line + 1);
    lines_.insert(at, std::string(key) + "=" + std::string(value));
  } else {
    // Appended piece by piece: "[" + section + "]" draws a false -Wrestrict from g++ 12 at -O3.
    std::string header(1, '[');
    header.append(section).push_back(']');
    lines_.push_back(std::move(header));
    lines_.push_back(std::string(key) + "=" + std::string(value));
  }
  // Needed after every branch, since an insertion shifts the line indices held by sections and
  // entries.
  Reindex();
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::string IniFile::Text() const {
  std::string text;
  // Every line, the last included, ends with "\r\n", whatever breaks the loaded text used.
  if (bom_) text.append(kBom);
  for (const std::string& line : lines_) {
    text.append(line);
    text.append("\r\n");
  }
  return text;
}

void IniFile::UpdateFile() {
  if (file_name_.empty()) throw std::runtime_error("Unable to write to an ini without a file name");
  Save(file_name_);
}

void IniFile::Save(const std::string& fileName) const {
  // The process id and this counter keep temporary names distinct across processes and across
  // threads of this one.
  static std::atomic<unsigned> counter{0};
  const std::string content = Text();
  // Readers of the file (other requests) must never see it half written: write beside it, then rename.
  // A link is written through instead, so that it stays a link.
  std::error_code ec;
  if (!std::filesystem::is_symlink(fileName, ec)) {
    const std::string temp = fileName + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    if (WriteWhole(temp, content) && std::rename(temp.c_str(), fileName.c_str()) == 0) return;
    // After a failed write or rename, the temporary file is removed and the direct write below is
    // tried.
    std::remove(temp.c_str());
  }
  // A folder that lets us change the file but not create files in it.
  if (!WriteWhole(fileName, content)) throw std::runtime_error("Unable to write to " + fileName);
}

}  // namespace varnek
