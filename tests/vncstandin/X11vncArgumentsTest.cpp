#include "X11vncArguments.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>

#include "Options.h"

namespace {

TStandInOptions ToolOptions() {
  return ParseOptions({"-repeater", "-connectHost", "127.0.0.1", "-connectPort", "2011",
                       "-maxDepth", "8", "-disableScreenSaver", "-desktop", "ID:4711"});
}

TEST(X11vncArguments, TheWholeVectorForTheToolsOptions) {
  const std::vector<std::string> expected = {
      "x11vnc",    "-norc",      "-display", ":7",       "-inetd", "-rfbport",
      "0",         "-rfbportv6", "0",        "-no6",     "-nopw",  "-once",
      "-noremote", "-nocmds",    "-nodpms",  "-desktop", "ID:4711"};
  EXPECT_EQ(X11vncArguments(ToolOptions(), ":7"), expected);
}

// Shared memory is left out only when the system has none to give.
TEST(X11vncArguments, NoSharedMemoryOnlyWhenAsked) {
  const std::vector<std::string> normal = X11vncArguments(ToolOptions(), ":0");
  EXPECT_EQ(std::count(normal.begin(), normal.end(), "-noshm"), 0);
  const std::vector<std::string> without = X11vncArguments(ToolOptions(), ":0", true);
  EXPECT_EQ(std::count(without.begin(), without.end(), "-noshm"), 1);
  EXPECT_EQ(without.size(), normal.size() + 1);
}

TEST(X11vncArguments, NoScreenSaverOptionNoDpmsOption) {
  TStandInOptions options = ToolOptions();
  options.DisableScreenSaver = false;
  const std::vector<std::string> arguments = X11vncArguments(options, ":0");
  EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "-nodpms"), 0);
}

TEST(X11vncArguments, MaxDepthChangesNothing) {
  TStandInOptions options = ToolOptions();
  const std::vector<std::string> withDepth = X11vncArguments(options, ":0");
  options.MaxDepth = 0;
  EXPECT_EQ(X11vncArguments(options, ":0"), withDepth);
}

TEST(X11vncArguments, TheDisplayStaysOneArgumentWhateverItHolds) {
  const std::vector<std::string> arguments = X11vncArguments(ToolOptions(), "host:0 -rfbport 5900");
  auto at = std::find(arguments.begin(), arguments.end(), "-display");
  ASSERT_NE(at, arguments.end());
  EXPECT_EQ(*(at + 1), "host:0 -rfbport 5900");
  EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "5900"), 0);
}

}  // namespace
