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
  // Any path that holds a slash is taken as it is.
  if (GetParam().path.find('/') != std::string::npos) {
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
  // Found through PATH under a name with a colon or a backslash.
  EXPECT_EQ(ExecutableFolder("zu:dido"), expected);
  EXPECT_EQ(ExecutableFolder("zu\\dido"), expected);
  EXPECT_EQ(expected.front(), '/');
}

// The path the program was started as, the executable's path as the system
// reports it, and the folder that follows.
struct StartCase {
  std::string name;
  std::string startedAs;
  std::string running;
  std::string folder;
};

void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.name;
}

class StartedAsTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartedAsTest, GivesTheFolder) {
  EXPECT_EQ(ExecutableFolder(GetParam().startedAs, GetParam().running), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, StartedAsTest,
    ::testing::Values(
        // No slash: found through PATH; the system's path counts, cut at its
        // last slash whatever else the names hold.
        StartCase{"PlainName", "zudido", "/usr/local/bin/zudido", "/usr/local/bin/"},
        StartCase{"ColonInName", "zu:dido", "/opt/Support Tools/zu:dido", "/opt/Support Tools/"},
        StartCase{"BackslashInName", "zu\\dido", "/opt/x/zu\\dido", "/opt/x/"},
        StartCase{"DriveLikeName", "C:tool", "/usr/bin/C:tool", "/usr/bin/"},
        StartCase{"ColonInFolder", "a:b", "/x:y/a\\z/a:b", "/x:y/a\\z/"},
        StartCase{"EmptyPath", "", "/usr/bin/zudido", "/usr/bin/"},
        StartCase{"SystemDoesNotTell", "zu:dido", "", ""},
        // A slash: the path as started follows the rule of the last of '/',
        // ':' and '\\'; the system's path is not looked at.
        StartCase{"AbsolutePath", "/a/b/tool", "/elsewhere/tool", "/a/b/"},
        StartCase{"ColonAfterSlash", "/x/a:b", "/elsewhere/a:b", "/x/a:"},
        StartCase{"RelativeColonName", "./zu:dido", "/w/zu:dido", "./zu:"},
        StartCase{"BackslashAfterSlash", "dir/zu\\dido", "/w/dir/zu\\dido", "dir/zu\\"},
        StartCase{"SlashAfterColon", "a:b/tool", "/w/a:b/tool", "a:b/"},
        StartCase{"SlashOnly", "/tool", "/elsewhere/tool", "/"}),
    [](const ::testing::TestParamInfo<StartCase>& c) { return c.param.name; });

}  // namespace
