/*
 * Tests three job-file helpers. The first builds the stored archive name from an uploaded name, a
 * time and a user code. The second builds the customer folder from a root, a customer code and a
 * company name. The third fills a light-log entry's destination and source columns. Each test
 * checks the accepted shape and the inputs that must raise OperationError.
 */
#include "production/jobs/JobFiles.h"

#include <gtest/gtest.h>

#include "common/Exceptions.h"

namespace varnek::production {
namespace {

TEST(JobFiles, StoredNameCarriesTheTimeToTheMillisecondAndTheUser) {
  const DateTime time = DateTime::FromParts(2026, 12, 12, 7, 8, 9, 10);
  // Worked example: "JOB12.xml" loses its extension, and 07:08:09 plus 10 ms becomes 070809010
  // with milliseconds padded to three digits. User 7 is padded to four digits and ".zip" is
  // appended. "pezzo.tar.gz" drops only the last extension, and 12345 is kept whole because it
  // already exceeds four digits.
  EXPECT_EQ(StoredJobFileName("JOB12.xml", time, 7), "JOB12-20261212070809010-0007.zip");
  EXPECT_EQ(StoredJobFileName("pezzo.tar.gz", time, 12345), "pezzo.tar-20261212070809010-12345.zip");
  EXPECT_EQ(StoredJobFileName("SENZAESTENSIONE", time, 0), "SENZAESTENSIONE-20261212070809010-0000.zip");
  for (const char* hostile : {"../x.xml", "/tmp/x.xml", "C:\\x.xml", "..", ""})
    EXPECT_THROW(StoredJobFileName(hostile, time, 7), OperationError) << hostile;
}

TEST(JobFiles, CustomerFolderDropsWhatNoFileNameMayHold) {
  struct Case {
    const char* root;
    const char* code;
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"/lavori", "C01", "A/B Srl", "/lavori/C01 - AB Srl"},
      {"/lavori/", "C01", "Alfa\r\nBeta\rGamma\nDelta", "/lavori/C01 - Alfa Beta Gamma Delta"},
      {"C:\\Lavori", "C02", "\"Tutto\" *:<>?\\| qui", "C:\\Lavori\\C02 - Tutto  qui"},
  };
  // Slashes and the characters "*:<>?| are dropped, each CR, LF or CRLF becomes one space, and a
  // trailing separator on the root is not doubled.
  for (const Case& c : cases) EXPECT_EQ(CustomerFolder(c.root, {c.code, c.name}), c.expected) << c.name;
  EXPECT_THROW(CustomerFolder("/lavori", {"../C01", "Alfa"}), OperationError);
  EXPECT_THROW(SubFolder("/lavori", "OC/1_3"), OperationError);
}

TEST(JobFiles, ALogEntryRefusesAFolderOrNameItsColumnCannotHold) {
  archive::LightLogEntry entry;
  // 128 characters is the longest folder or name a column accepts; one more in either throws.
  const std::string folder_128 = "/" + std::string(127, 'd');
  SetDestination(entry, folder_128, std::string(128, 'n'));
  EXPECT_EQ(entry.DestinationFile(), folder_128 + "/" + std::string(128, 'n'));
  EXPECT_THROW(SetDestination(entry, folder_128 + "d", "job.zip"), OperationError);
  EXPECT_THROW(SetSource(entry, "/lavori", std::string(129, 'n')), OperationError);
  EXPECT_TRUE(entry.source_folder.empty());  // nothing refused is kept
}

}  // namespace
}  // namespace varnek::production
