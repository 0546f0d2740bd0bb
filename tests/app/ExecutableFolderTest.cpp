#include "ExecutableFolder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "Runtime.h"

namespace {

struct FolderCase {
  std::string path;
  std::string folder;
};

void PrintTo(const FolderCase& c, std::ostream* os) {
  *os << '"' << (c.path.size() > 40 ? c.path.substr(0, 37) + "..." : c.path) << '"';
}

class FolderOfTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderOfTest, EndsAtTheLastSeparator) {
  EXPECT_EQ(FolderOf(GetParam().path), GetParam().folder);
  // Any path that holds a separator is taken as it is.
  if (!GetParam().folder.empty()) {
    EXPECT_EQ(ExecutableFolder(GetParam().path), GetParam().folder);
  }
}

const std::string kLong = "/" + std::string(300, 'd') + "/" + std::string(40, 'e') + "/";

INSTANTIATE_TEST_SUITE_P(Paths, FolderOfTest,
                         ::testing::Values(FolderCase{"/a/b/tool", "/a/b/"},
                                           FolderCase{"/Users/Shared/Support Tools/tool",
                                                      "/Users/Shared/Support Tools/"},
                                           FolderCase{"/x/a:b", "/x/a:"},
                                           FolderCase{"/x/a\\b", "/x/a\\"},
                                           FolderCase{"C:\\Tools\\tool", "C:\\Tools\\"},
                                           FolderCase{"relative/dir/tool", "relative/dir/"},
                                           FolderCase{"./tool", "./"}, FolderCase{"/tool", "/"},
                                           FolderCase{"/a/\"q\"/tool", "/a/\"q\"/"},
                                           FolderCase{"tool", ""}, FolderCase{"", ""},
                                           FolderCase{kLong + "tool", kLong}));

TEST(ExecutableFolder, PathWithoutSeparatorUsesTheRunningExecutable) {
  const std::string running = RunningExecutablePath();
  ASSERT_FALSE(running.empty());
  const std::string expected = running.substr(0, running.rfind('/') + 1);
  EXPECT_EQ(ExecutableFolder("zudido"), expected);
  EXPECT_EQ(ExecutableFolder(""), expected);
  EXPECT_EQ(expected.front(), '/');
}

}  // namespace
