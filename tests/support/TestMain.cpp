/*
 * Starts every test with the private Firebird settings in place and closes the shared connection
 * pool after the last test.
 */
#include <gtest/gtest.h>

#include "db/ConnectionPool.h"
#include "support/TestEnvironment.h"

int main(int argc, char** argv) {
  varnek::test::SetUpFirebirdEnvironment();
  testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  varnek::test::TestPool().Shutdown();
  return result;
}
