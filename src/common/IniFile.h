#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace varnek {

// A Windows-style ini file kept in memory line by line.
//
// Reading: "[Name]" opens a section, "key=value" lines belong to the last section opened; names and values are
// trimmed; section and key names match without regard to ASCII case; when a section or a key appears more than
// once, the first one counts. Lines starting with ';', lines without '=' and lines before the first section are
// not entries. CR LF, LF or CR line ends and a leading UTF-8 byte-order mark are accepted; bytes are never
// transcoded.
//
// Writing changes only the line of the entry written (or adds one); every other line, comment and blank line is
// kept as it was. Saved files have CR LF line ends (and the byte-order mark when the original had one).
class IniFile {
 public:
  IniFile() = default;
  // Loads the file when it can be read; a missing file gives an empty ini that UpdateFile creates.
  // Values enclosed in matching single or double quotes are read without the quotes, as the Windows reader does.
  explicit IniFile(std::string fileName);
  // An in-memory ini on a text (no file name): values are read exactly as written, quotes included.
  static IniFile FromText(std::string_view text);
  // The file as it is now, for reading: parsed again only when its size, times or inode changed since the last
  // call for the same name, so that settings read by every request take effect at the next one without being
  // parsed each time (file times move in ticks of a few milliseconds: two same-size writes within one tick
  // read as one). Shared between threads; never written through.
  static std::shared_ptr<const IniFile> Current(const std::string& file_name);

  // Loads, writes one value and saves, creating the file when missing. Throws std::runtime_error on failure.
  static void WriteValueToFile(const std::string& fileName, std::string_view section, std::string_view key,
                               std::string_view value);

  const std::string& file_name() const { return file_name_; }
  // Whether the file existed and was read when this object was created.
  bool Loaded() const { return loaded_; }
  bool StripQuotes() const { return strip_quotes_; }
  void SetStripQuotes(bool strip) { strip_quotes_ = strip; }

  std::string ReadString(std::string_view section, std::string_view key, std::string_view default_value = {}) const;
  // The value as an integer (see StrToIntDef); a missing, empty or non-integer value gives the default.
  int ReadInteger(std::string_view section, std::string_view key, int default_value) const;
  // True when the value reads as a non-zero integer; the default when it is not an integer.
  bool ReadBool(std::string_view section, std::string_view key, bool default_value) const;
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  // Keys of the section in file order, each once, spelled as in the file.
  std::vector<std::string> ReadSection(std::string_view section) const;
  // Section names in file order, each once, spelled as in the file.
  std::vector<std::string> ReadSections() const;

  // Replaces the value of the key's first occurrence, or adds "key=value" after the last entry of the section,
  // or adds the section with the entry at the end.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  // The whole content with CR LF line ends.
  std::string Text() const;
  // Writes the content to the file it was loaded from; throws std::runtime_error without a file name or on failure.
  void UpdateFile();
  void Save(const std::string& fileName) const;

 private:
  struct Entry {
    std::string key;
    std::string value;
    size_t line;
  };
  struct Section {
    std::string name;
    size_t last_line;  // header or last entry: where a new entry goes after
    std::vector<Entry> entries;
  };

  void SetText(std::string_view text);
  void Reindex();
  const Section* FindSection(std::string_view name) const;
  const Entry* FindEntry(std::string_view section, std::string_view key) const;

  std::string file_name_;
  bool loaded_ = false;
  bool strip_quotes_ = false;
  bool bom_ = false;
  std::vector<std::string> lines_;
  std::vector<Section> sections_;  // first occurrence of each name only
};

}  // namespace varnek
