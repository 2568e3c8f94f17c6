/*
 * Exercises the INI reader and writer. Text is parsed from memory or from a file. Lookups ignore
 * case and stop at the first matching section and key. Integers and booleans share one parser. An
 * edit changes only the line it writes and saves with CRLF endings. A cached instance per path is
 * parsed again only when the file changes. The on-disk fixture gives each test its own folder from
 * mkdtemp, removed in TearDown, so file counts and contents can be checked exactly.
 */
#include "common/IniFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace varnek {
namespace {

namespace fs = std::filesystem;

// The kind of file the server finds beside an archive, with the irregularities real files have.
const std::string kSample =
    "\xEF\xBB\xBF"
    "orphan=before any section\r\n"
    "; comment line\r\n"
    "[CONFIG]\r\n"
    "  Nome Server  =  SRV01  \r\n"
    "Lettera Disco Server=D\n"
    "PercorsoDatabase=C:\\Archivi\\user.fdb\r\n"
    "Porta=8090\r\n"
    "just a line without equals\r\n"
    ";Porta=1\r\n"
    "porta=9999\r\n"
    "Vuoto=\r\n"
    "Chiave=a=b\r\n"
    "\r\n"
    "[ Ditta Due ]\r\n"
    "Archivio=\"C:\\Dati\\due.fdb\"\r\n"
    "[config]\r\n"
    "Porta=7000\r\n"
    "Extra=seen only in the repeated section\r\n"
    "[Ultima]\r\n"
    "x='y'";

// Section names, keys and lookup arguments are compared ignoring ASCII case and surrounding
// blanks, and values are trimmed. Lines starting with a semicolon, lines without an equals sign
// and lines before any section are never found. Only the first occurrence counts: Porta gives
// 8090, not 9999 from the lowercase duplicate, nor 7000 from the repeated [config]. A value keeps
// everything after the first equals sign, so Chiave=a=b reads as a=b.
TEST(IniFile, ReadsLikeTheWindowsReader) {
  const IniFile ini = IniFile::FromText(kSample);
  const struct {
    const char *section, *key, *expected;
  } cases[] = {
      {"CONFIG", "Nome Server", "SRV01"},
      {"config", "NOME SERVER", "SRV01"},
      {"Config", "lettera disco server", "D"},
      {"CONFIG", " PercorsoDatabase ", "C:\\Archivi\\user.fdb"},
      {"CONFIG", "Porta", "8090"},    // first occurrence of the key and of the section
      {"CONFIG", "Extra", "<none>"},  // keys of a repeated section are not seen
      {"CONFIG", "Vuoto", ""},
      {"CONFIG", "Chiave", "a=b"},
      {"CONFIG", "just a line without equals", "<none>"},
      {"CONFIG", ";Porta", "<none>"},
      {"CONFIG", "orphan", "<none>"},
      {"ditta due", "Archivio", "\"C:\\Dati\\due.fdb\""},  // an in-memory ini keeps quotes
      {"Ultima", "x", "'y'"},
      {"Assente", "Porta", "<none>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<none>"), c.expected) << c.section << "/" << c.key;

  EXPECT_TRUE(ini.SectionExists("ditta DUE"));
  EXPECT_FALSE(ini.SectionExists("Ditta"));
  EXPECT_TRUE(ini.ValueExists("CONFIG", "vuoto"));
  EXPECT_FALSE(ini.ValueExists("CONFIG", "Extra"));
  // Each section is listed once, in file order, with the name as spelled in its first header and
  // without the surrounding blanks of [ Ditta Due ].
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"CONFIG", "Ditta Due", "Ultima"}));
  // Keys come from the first CONFIG section only, in file order: the duplicate porta and the Extra
  // of the repeated section are left out.
  EXPECT_EQ(ini.ReadSection("config"), (std::vector<std::string>{"Nome Server", "Lettera Disco Server",
                                                                 "PercorsoDatabase", "Porta", "Vuoto", "Chiave"}));
  EXPECT_TRUE(ini.ReadSection("Assente").empty());
}

// Decimal with a sign, $ hex and 0x hex are accepted. Surrounding blanks are trimmed, so " -3 "
// gives -3. Trailing text, a fraction, an empty value or a number beyond int range all give the
// default -1.
TEST(IniFile, IntegersAndBooleans) {
  const IniFile ini = IniFile::FromText(
      "[S]\nDec=42\nNeg= -3 \nPlus=+7\nHex=$1F\nHex0x=0x10\nEmpty=\nWord=abc\nTail=12abc\nFrac=1.5\n"
      "Big=99999999999\nZero=0\nTrue=true\n");
  const struct {
    const char* key;
    int expected;
  } cases[] = {{"Dec", 42},  {"Neg", -3},  {"Plus", 7},  {"Hex", 31}, {"Hex0x", 16}, {"Empty", -1},
               {"Word", -1}, {"Tail", -1}, {"Frac", -1}, {"Big", -1}, {"Zero", 0},   {"Missing", -1}};
  for (const auto& c : cases) EXPECT_EQ(ini.ReadInteger("s", c.key, -1), c.expected) << c.key;
  EXPECT_TRUE(ini.ReadBool("S", "Dec", false));
  EXPECT_FALSE(ini.ReadBool("S", "Zero", true));
  // ReadBool goes through the integer read: any nonzero number is true and 0 is false. A word such
  // as true is not a number, so whichever default is passed comes back.
  EXPECT_TRUE(ini.ReadBool("S", "True", true));  // not an integer: the default
  EXPECT_FALSE(ini.ReadBool("S", "True", false));
  EXPECT_FALSE(ini.ReadBool("S", "Missing", false));
}

// Each edit leaves every other byte of the text in place. Replacing a value rewrites only what
// follows the equals sign, so "Nome Server = OLD ; not a comment" becomes "Nome Server =NEW". The
// blank before the equals sign stays, and the semicolon text goes because it was part of the
// value.
TEST(IniFile, WritingChangesOnlyTheEntryWritten) {
  const std::string text =
      "; intestazione\r\n"
      "[CONFIG]\r\n"
      "Nome Server = OLD ; not a comment\r\n"
      "; commento\r\n"
      "Porta=1\r\n"
      "porta=2\r\n"
      "\r\n"
      "[Altro]\r\n"
      "k=v\r\n";
  const struct {
    const char *section, *key, *value, *expected;
  } cases[] = {
      // Replaced in place, keeping the key as spelled in the file; the duplicate stays untouched.
      {"config", "PORTA", "8080",
       "; intestazione\r\n[CONFIG]\r\nNome Server = OLD ; not a comment\r\n; commento\r\nPorta=8080\r\n"
       "porta=2\r\n\r\n[Altro]\r\nk=v\r\n"},
      {"CONFIG", "nome server", "NEW",
       "; intestazione\r\n[CONFIG]\r\nNome Server =NEW\r\n; commento\r\nPorta=1\r\nporta=2\r\n\r\n"
       "[Altro]\r\nk=v\r\n"},
      // A new key goes after the last entry of its section.
      {"Config", "Lettera Disco Server", "E",
       "; intestazione\r\n[CONFIG]\r\nNome Server = OLD ; not a comment\r\n; commento\r\nPorta=1\r\nporta=2\r\n"
       "Lettera Disco Server=E\r\n\r\n[Altro]\r\nk=v\r\n"},
      {"Altro", "j", "w",
       "; intestazione\r\n[CONFIG]\r\nNome Server = OLD ; not a comment\r\n; commento\r\nPorta=1\r\nporta=2\r\n"
       "\r\n[Altro]\r\nk=v\r\nj=w\r\n"},
      // A new section goes at the end.
      {"Nuova Sezione", "Alias", "DITTA1",
       "; intestazione\r\n[CONFIG]\r\nNome Server = OLD ; not a comment\r\n; commento\r\nPorta=1\r\nporta=2\r\n"
       "\r\n[Altro]\r\nk=v\r\n[Nuova Sezione]\r\nAlias=DITTA1\r\n"},
  };
  // Each case parses a fresh copy of the text, so one write never shows up in the next case's
  // expected output.
  for (const auto& c : cases) {
    IniFile ini = IniFile::FromText(text);
    ini.WriteString(c.section, c.key, c.value);
    EXPECT_EQ(ini.Text(), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(ini.ReadString(c.section, c.key), c.value);
  }

  // An empty section takes its first key right under the header; a section name with no file at all works too.
  IniFile ini = IniFile::FromText("[A]\n[B]\nx=1\n");
  ini.WriteString("a", "k", "v");
  // Integers are written as text and true is written as 1. Section C does not exist, so it is
  // appended at the end with both keys.
  ini.WriteInteger("C", "n", -5);
  ini.WriteBool("C", "b", true);
  // Text() ends every line with CRLF, although this input used bare LF.
  EXPECT_EQ(ini.Text(), "[A]\r\nk=v\r\n[B]\r\nx=1\r\n[C]\r\nn=-5\r\nb=1\r\n");
  // A default-constructed ini has no text and no path, yet a write still builds its section and
  // key.
  IniFile empty;
  empty.WriteString("S", "k", "v");
  EXPECT_EQ(empty.Text(), "[S]\r\nk=v\r\n");
}

class IniFileOnDisk : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "varnek-ini-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, which is why it gets the writable pattern.data(). A
    // null result fails the assertion and stops SetUp before dir_ is set.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string PathOf(const char* name) const { return (dir_ / name).string(); }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void WriteAll(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }

  fs::path dir_;
};

TEST_F(IniFileOnDisk, WriteValueToFileCreatesThenUpdates) {
  const std::string path = PathOf("dati.ini");
  // The file does not exist yet, so the first call creates it. The second call appends a key. The
  // third call matches the existing key ignoring case and keeps its spelling in the file.
  IniFile::WriteValueToFile(path, "CONFIG", "Nome Server", "SRV");
  IniFile::WriteValueToFile(path, "CONFIG", "Lettera Disco Server", "D");
  IniFile::WriteValueToFile(path, "config", "nome server", "SRV2");
  EXPECT_EQ(ReadAll(path), "[CONFIG]\r\nNome Server=SRV2\r\nLettera Disco Server=D\r\n");

  const IniFile ini(path);
  EXPECT_TRUE(ini.Loaded());
  EXPECT_EQ(ini.ReadString("CONFIG", "Lettera Disco Server"), "D");
  // Only the file remains: no temporary left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(IniFileOnDisk, KeepsBytesCommentsAndMarkAndStripsQuotes) {
  const std::string path = PathOf("ParametriVarnek.ini");
  // The quoted value holds a byte that is not valid UTF-8, and the text starts with a mark and
  // uses bare LF endings.
  WriteAll(path, "\xEF\xBB\xBF; note \xE8\n[CONFIG]\nPercorsoDatabase=\"C:\\Dati \xE8\\user.fdb\"\nPorta=8080");
  IniFile ini(path);
  // A value loaded from a file loses its surrounding double quotes, unlike one from FromText, and
  // its bytes are returned untouched.
  EXPECT_EQ(ini.ReadString("CONFIG", "PercorsoDatabase"), "C:\\Dati \xE8\\user.fdb");  // cp1252 byte kept
  EXPECT_EQ(ini.ReadInteger("CONFIG", "Porta", 0), 8080);
  ini.WriteString("CONFIG", "Porta", "9090");
  ini.UpdateFile();
  // The rewrite keeps the leading mark, the comment and the quotes on the line it did not change,
  // and turns every ending into CRLF.
  EXPECT_EQ(ReadAll(path),
            "\xEF\xBB\xBF; note \xE8\r\n[CONFIG]\r\nPercorsoDatabase=\"C:\\Dati \xE8\\user.fdb\"\r\nPorta=9090\r\n");
}

TEST_F(IniFileOnDisk, MissingFileAndWriteFailures) {
  const IniFile missing(PathOf("assente.ini"));
  // Constructing over a missing file does not create it: Loaded is false and each read returns the
  // default it was given.
  EXPECT_FALSE(missing.Loaded());
  EXPECT_EQ(missing.ReadInteger("CONFIG", "Porta", 8080), 8080);
  EXPECT_FALSE(fs::exists(PathOf("assente.ini")));

  IniFile no_name = IniFile::FromText("[A]\nk=v\n");
  // An ini built from text has no path, so UpdateFile has nowhere to write and throws. Save and
  // WriteValueToFile throw as well when the folder is missing.
  EXPECT_THROW(no_name.UpdateFile(), std::runtime_error);
  EXPECT_THROW(no_name.Save(PathOf("no-such-folder/x.ini")), std::runtime_error);
  EXPECT_THROW(IniFile::WriteValueToFile(PathOf("no-such-folder/x.ini"), "A", "k", "v"), std::runtime_error);
}

// Current hands out one shared parse per path and parses again when the file's size or time shows
// a change.
TEST_F(IniFileOnDisk, CurrentIsParsedAgainOnlyWhenTheFileChanged) {
  const std::string path = PathOf("ParametriVarnek.ini");
  EXPECT_FALSE(IniFile::Current(path)->Loaded());  // missing: an empty ini, and a later file is seen

  WriteAll(path, "[CONFIG]\nPorta=8080\n");
  const auto first = IniFile::Current(path);
  EXPECT_EQ(first->ReadInteger("CONFIG", "Porta", 0), 8080);
  // The pointer is compared, not the content, so this proves the cached object was returned.
  EXPECT_EQ(IniFile::Current(path), first);  // unchanged: the same parse

  // Same size: the file's times tell the change (they move in ticks of the system's coarse clock).
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  WriteAll(path, "[CONFIG]\nPorta=9090\n");
  EXPECT_EQ(IniFile::Current(path)->ReadInteger("CONFIG", "Porta", 0), 9090);
  // No pause is needed here: Porta=80 makes the file two bytes shorter than Porta=9090, so the
  // size alone shows the change.
  WriteAll(path, "[CONFIG]\nPorta=80\n");
  EXPECT_EQ(IniFile::Current(path)->ReadInteger("CONFIG", "Porta", 0), 80);
  fs::remove(path);
  // Once the file is gone, Current returns an unloaded ini rather than the last parse it held.
  EXPECT_FALSE(IniFile::Current(path)->Loaded());
}

}  // namespace
}  // namespace varnek
