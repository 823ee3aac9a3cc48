// The main of the test programs: GoogleTest's, except that a run in which no test failed but
// some were skipped (GTEST_SKIP) exits with 77, the code CTest is told counts as skipped. A
// program with a failed test exits 1 whether or not others skipped, so a skip never hides a
// failure.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  if (status == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0) return 77;
  return status;
}
