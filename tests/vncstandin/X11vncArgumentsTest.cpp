#include "X11vncArguments.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>

#include "Options.h"

namespace {

// A fixed baseline: -maxDepth 8 and -disableScreenSaver are given here, so later tests can show
// which of them reach x11vnc.
TStandInOptions ToolOptions() {
  return ParseOptions({"-repeater", "-connectHost", "127.0.0.1", "-connectPort", "2011",
                       "-maxDepth", "8", "-disableScreenSaver", "-desktop", "ID:4711"});
}

TEST(X11vncArguments, TheWholeVectorForTheToolsOptions) {
  const std::vector<std::string> expected = {"x11vnc",
                                             "-norc",
                                             "-display",
                                             ":7",
                                             "-rfbport",
                                             "0",
                                             "-rfbportv6",
                                             "0",
                                             "-no6",
                                             "-nopw",
                                             "-once",
                                             "-noremote",
                                             "-nocmds",
                                             "-nodpms",
                                             "-desktop",
                                             "ID:4711",
                                             "-connect_or_exit",
                                             "repeater=ID:4711+127.0.0.1:-2011"};
  EXPECT_EQ(X11vncArguments(ToolOptions(), ":7"), expected);
}

TEST(X11vncArguments, NoScreenSaverOptionNoDpmsOption) {
  TStandInOptions options = ToolOptions();
  // -nodpms in the full vector above comes from DisableScreenSaver, so clearing the flag must drop
  // it.
  options.DisableScreenSaver = false;
  const std::vector<std::string> arguments = X11vncArguments(options, ":0");
  EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "-nodpms"), 0);
}

TEST(X11vncArguments, MaxDepthChangesNothing) {
  TStandInOptions options = ToolOptions();
  const std::vector<std::string> withDepth = X11vncArguments(options, ":0");
  // Zero against the baseline's 8 must give an identical vector: the depth is never passed to
  // x11vnc.
  options.MaxDepth = 0;
  EXPECT_EQ(X11vncArguments(options, ":0"), withDepth);
}

struct TDial {
  const char* Host;
  unsigned Port;
  const char* Id;
  const char* Connect;
};

// Lets gtest name a failing case by its expected connect string.
void PrintTo(const TDial& c, std::ostream* out) {
  *out << c.Connect;
}

class X11vncDial : public testing::TestWithParam<TDial> {};

// Every port goes with a minus sign: x11vnc takes a small number for a
// display offset from 5500, and only the signed form is read as the port
// at every value.
TEST_P(X11vncDial, ConnectStringCarriesIdHostAndPort) {
  TStandInOptions options = ToolOptions();
  options.Host = GetParam().Host;
  options.Port = GetParam().Port;
  options.Id = GetParam().Id;
  // Desktop is set to match Id so that the third-from-last check has a known value.
  options.Desktop = std::string("ID:") + GetParam().Id;
  const std::vector<std::string> arguments = X11vncArguments(options, ":0");
  EXPECT_EQ(arguments.back(), GetParam().Connect);
  // The connect string is last, right after -connect_or_exit, with -desktop's value just before
  // it.
  EXPECT_EQ(arguments[arguments.size() - 2], "-connect_or_exit");
  EXPECT_EQ(arguments[arguments.size() - 3], options.Desktop);
}

INSTANTIATE_TEST_SUITE_P(Table, X11vncDial,
                         testing::Values(TDial{"127.0.0.1", 1, "0", "repeater=ID:0+127.0.0.1:-1"},
                                         TDial{"localhost", 99, "12",
                                               "repeater=ID:12+localhost:-99"},
                                         TDial{"::1", 2011, "0613", "repeater=ID:0613+::1:-2011"},
                                         TDial{"r.example.org", 65535, "9999",
                                               "repeater=ID:9999+r.example.org:-65535"}));

TEST(X11vncArguments, TheDisplayStaysOneArgumentWhateverItHolds) {
  const std::vector<std::string> arguments = X11vncArguments(ToolOptions(), "host:0 -rfbport 5900");
  auto at = std::find(arguments.begin(), arguments.end(), "-display");
  ASSERT_NE(at, arguments.end());
  EXPECT_EQ(*(at + 1), "host:0 -rfbport 5900");
  // Without a separate "5900" argument, the spaces in the display did not split it into extra
  // options.
  EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "5900"), 0);
}

}  // namespace
