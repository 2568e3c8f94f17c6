/*
 * Checks the path helpers that guard file access. The first joins a folder and a file name. Two
 * others accept only bare file names, or only stored partial paths that lead downwards. The last
 * decides whether a path, once symbolic links are resolved, lies strictly inside a folder. Each
 * test walks a table of cases and prints the input beside any failing assertion, so one bad case
 * does not hide the others.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/FileNames.h"

namespace varnek {
namespace {

// The delimiter follows the folder, as these cases show. A folder holding only backslashes, such
// as a drive or share path, gets a backslash. One holding a forward slash gets a slash even when
// it also holds a backslash. An empty folder yields a leading slash.
TEST(FilePaths, JoinPathAddsTheFoldersOwnDelimiterOnlyWhenMissing) {
  struct Case {
    const char* folder;
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\Lavori\\", "job.nc", "C:\\Lavori\\job.nc"},
      {"C:\\Lavori", "job.nc", "C:\\Lavori\\job.nc"},
      {"\\\\server\\lavori", "job.nc", "\\\\server\\lavori\\job.nc"},
      {"/srv/lavori/", "job.nc", "/srv/lavori/job.nc"},
      {"/srv/lavori", "job.nc", "/srv/lavori/job.nc"},
      {"/srv/a\\b", "job.nc", "/srv/a\\b/job.nc"},  // a Linux folder may hold a backslash
      {"", "job.nc", "/job.nc"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinPath(c.folder, c.name), c.expected) << c.folder;
}

TEST(FilePaths, APlainFileNameCannotLeaveItsFolder) {
  for (const char* plain : {"job.nc", "JOB12-20261212070809010-0007.zip", "...", "a b", "C01 - Alfa Srl", "è.nc"})
    EXPECT_TRUE(IsPlainFileName(plain)) << plain;
  for (const char* hostile :
       {"", ".", "..", "../job.nc", "a/b", "a\\b", "/etc/passwd", "C:\\x", "C:x", "job\r\n.nc", "job\t"})
    EXPECT_FALSE(IsPlainFileName(hostile)) << hostile;
  // The string is built with an explicit length of 7 so the embedded NUL byte reaches the check
  // instead of ending the literal after job.
  EXPECT_FALSE(IsPlainFileName(std::string("job\0.nc", 7)));
}

TEST(FilePaths, AStoredPartialPathLeadsOnlyDown) {
  // Two dots only climb when they make a whole segment, so a..b and ..a pass. A rooted path, a
  // drive prefix or any colon fails, even deep inside the path as in a/b:c.
  for (const char* down : {"", "sub", "2024/03", "2024\\03", "a..b/c", "..a"}) EXPECT_TRUE(LeadsDownOnly(down)) << down;
  for (const char* out : {"..", "../x", "sub/../..", "sub\\..\\..", "/etc", "\\server\\x", "C:\\x", "C:x", "a/b:c"})
    EXPECT_FALSE(LeadsDownOnly(out)) << out;
}

TEST(FilePaths, OnlyWhatLiesInsideAFolderOnceLinksAreResolvedIsInside) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(::testing::TempDir()) / "really_inside";
  fs::remove_all(root);
  fs::create_directories(root / "cartella" / "sub");
  fs::create_directories(root / "cartella2");
  for (const fs::path& file : {root / "cartella" / "a.txt", root / "cartella" / "sub" / "b.txt", root / "fuori.txt",
                               root / "cartella2" / "c.txt"})
    std::ofstream(file.string()) << "x";
  // link_fuori sits inside cartella by its own path but points outside it, so only resolving the
  // link rejects it.
  fs::create_symlink(root / "fuori.txt", root / "cartella" / "link_fuori.txt");
  fs::create_symlink(root / "cartella" / "a.txt", root / "cartella" / "link_dentro.txt");
  fs::create_symlink(root / "cartella", root / "alias");  // a folder reached through a link
  const std::string folder = (root / "cartella").string();
  struct Case {
    fs::path path;
    bool inside;
  };
  // The missing file is outside by definition because it cannot be resolved. cartella2 would pass
  // a plain string-prefix test on cartella.
  const Case cases[] = {
      {root / "cartella" / "a.txt", true},           {root / "cartella" / "sub" / "b.txt", true},
      {root / "cartella" / "link_dentro.txt", true}, {root / "alias" / "a.txt", true},
      {root / "cartella" / "link_fuori.txt", false}, {root / "cartella" / ".." / "fuori.txt", false},
      {root / "cartella2" / "c.txt", false},                                      // a folder whose name starts the same
      {root / "cartella" / "manca.txt", false},      {root / "cartella", false},  // the folder itself is not inside it
  };
  for (const Case& c : cases) EXPECT_EQ(IsReallyInside(c.path.string(), folder), c.inside) << c.path;
  // The folder argument is resolved too, so naming it through the alias link still finds a.txt
  // inside.
  EXPECT_TRUE(IsReallyInside((root / "cartella" / "a.txt").string(), (root / "alias").string()));
  fs::remove_all(root);
}

}  // namespace
}  // namespace varnek
