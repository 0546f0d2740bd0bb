/*
 * FindExecutable returns the name unchanged when a file by that name exists. Otherwise it tries
 * each directory of the given colon-separated list in order, and gives an empty optional when
 * nothing matches. SetUp makes two directories in a temporary one, with the non-executable "prog"
 * in two and "other" in one. That "prog" is still found shows that existence alone decides.
 */
#include "ExecutableSearch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ProcessTestSupport.h"

namespace {

using testsupport::TTempDir;

class ExecutableSearch : public testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(FDir.File("one").c_str(), 0755);
    ::mkdir(FDir.File("two").c_str(), 0755);
    FDir.Write("two/prog", "", 0644);  // existence is all that counts
    FDir.Write("one/other", "", 0755);
  }
  TTempDir FDir;
};

TEST_F(ExecutableSearch, ANameThatExistsIsTakenAsItIs) {
  std::string path = FDir.Write("here", "", 0644);
  EXPECT_EQ(FindExecutable(path, "/nonexistent"), path);
}

TEST_F(ExecutableSearch, ARelativeNameCountsFromTheWorkingDirectory) {
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(FDir.Path().c_str()), 0);
  // A null search list still finds a relative name that exists under the working directory.
  auto found = FindExecutable("one/other", nullptr);
  // The old directory is restored before the check, so that a failed expectation cannot leave the
  // process in the temporary directory.
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_EQ(found, "one/other");
}

TEST_F(ExecutableSearch, PathDirectoriesAreTriedInOrder) {
  // The missing directory and the empty entry between "::" are passed over. A directory ending in
  // '/' gets no second slash.
  std::string path = FDir.File("missing") + "::" + FDir.File("one") + ":" + FDir.File("two");
  EXPECT_EQ(FindExecutable("prog", path.c_str()), FDir.File("two") + "/prog");
  EXPECT_EQ(FindExecutable("other", path.c_str()), FDir.File("one") + "/other");
  std::string withSlash = FDir.File("two") + "/";
  EXPECT_EQ(FindExecutable("prog", withSlash.c_str()), FDir.File("two") + "/prog");
}

TEST_F(ExecutableSearch, NothingFound) {
  std::string path = FDir.File("one") + ":" + FDir.File("two");
  EXPECT_EQ(FindExecutable("zudido-no-such-program", path.c_str()), std::nullopt);
  // A null or empty search list finds nothing.
  EXPECT_EQ(FindExecutable("zudido-no-such-program", nullptr), std::nullopt);
  EXPECT_EQ(FindExecutable("zudido-no-such-program", ""), std::nullopt);
}

}  // namespace
