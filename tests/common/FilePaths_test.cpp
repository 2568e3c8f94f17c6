#include <gtest/gtest.h>

#include "common/FileNames.h"

namespace varnek {
namespace {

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
  EXPECT_FALSE(IsPlainFileName(std::string("job\0.nc", 7)));
}

}  // namespace
}  // namespace varnek
