/*
 * Tests ParseOptions, which turns the tool's arguments into a TStandInOptions or throws EOptions
 * carrying one message. Cases start from ToolArgs, a full valid set, and are derived from it with
 * With, which swaps in a value, Without, which drops an option, and Plus, which appends arguments.
 * Accepted edge values only need to parse without a throw, while refused rows fix the exact
 * message, which also shows which check fires first.
 */
#include "Options.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace {

using TArgs = std::vector<std::string>;

// The arguments the tool gives, with one option replaced or left out.
TArgs ToolArgs() {
  // Each option that takes a value is followed directly by it, which With and Without rely on;
  // -repeater and -disableScreenSaver are flags.
  return {"-repeater", "-connectHost",        "127.0.0.1", "-connectPort", "2011", "-maxDepth",
          "8",         "-disableScreenSaver", "-desktop",  "ID:4711"};
}

TEST(Options, TheToolsArgumentsAreRead) {
  TStandInOptions options = ParseOptions(ToolArgs());
  EXPECT_TRUE(options.Repeater);
  EXPECT_EQ(options.Host, "127.0.0.1");
  EXPECT_EQ(options.Port, 2011u);
  EXPECT_EQ(options.MaxDepth, 8u);
  EXPECT_TRUE(options.DisableScreenSaver);
  EXPECT_EQ(options.Desktop, "ID:4711");
  // Id holds the digits that follow the ID: prefix of -desktop.
  EXPECT_EQ(options.Id, "4711");
}

TEST(Options, AnyOrderAndOnlyTheNeededOnes) {
  TStandInOptions options = ParseOptions(
      {"-desktop", "ID:0", "-connectPort", "65535", "-connectHost", "::1", "-repeater"});
  EXPECT_EQ(options.Host, "::1");
  EXPECT_EQ(options.Port, 65535u);
  EXPECT_EQ(options.Id, "0");
  // -maxDepth and -disableScreenSaver were left out and fall back to 0 and false, and ::1 shows
  // that an IPv6 address is taken as a host.
  EXPECT_EQ(options.MaxDepth, 0u);
  EXPECT_FALSE(options.DisableScreenSaver);
}

// The tool's arguments with Value in place of the value of Option.
TArgs With(const std::string& option, const std::string& value) {
  TArgs args = ToolArgs();
  // Every occurrence of the option gets the value; the bound i + 1 < size skips an option in last
  // place, which has no value after it.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == option) {
      args[i + 1] = value;
    }
  }
  return args;
}

// An option and a value at the edge of what it accepts, placed into the tool's arguments with
// With.
struct TAccepted {
  const char* Option;
  const char* Value;
};

// Prints the option and its value, since these rows have no Name to identify a failing case.
void PrintTo(const TAccepted& c, std::ostream* out) {
  *out << c.Option << " " << c.Value;
}

class OptionsAccepted : public testing::TestWithParam<TAccepted> {};

// The kept bounds are ports 1 and 65535, depths 1 and 32, desktop IDs of one digit and of four
// digits with a leading zero, and host names with dots, colons, underscores and hyphens.
TEST_P(OptionsAccepted, ValueAtTheEdgeIsTaken) {
  EXPECT_NO_THROW(ParseOptions(With(GetParam().Option, GetParam().Value)));
}

INSTANTIATE_TEST_SUITE_P(
    Edges, OptionsAccepted,
    testing::Values(TAccepted{"-connectPort", "1"}, TAccepted{"-connectPort", "65535"},
                    TAccepted{"-connectHost", "repeater.example.org"},
                    TAccepted{"-connectHost", "fe80::1"}, TAccepted{"-connectHost", "my_host-2"},
                    TAccepted{"-desktop", "ID:1"}, TAccepted{"-desktop", "ID:0613"},
                    TAccepted{"-maxDepth", "1"}, TAccepted{"-maxDepth", "32"}));

// Message is the exact text that EOptions::Message() must return for Args.
struct TRefused {
  const char* Name;
  TArgs Args;
  std::string Message;
};

void PrintTo(const TRefused& c, std::ostream* out) {
  *out << c.Name;
}

class OptionsRefused : public testing::TestWithParam<TRefused> {};

TEST_P(OptionsRefused, OneMessageNamesTheProblem) {
  try {
    ParseOptions(GetParam().Args);
    // Reached only when ParseOptions returned normally; an exception of any type other than
    // EOptions escapes the catch and fails the test too.
    FAIL() << "accepted";
  } catch (const EOptions& e) {
    EXPECT_EQ(e.Message(), GetParam().Message);
  }
}

TArgs Without(const std::string& option, bool hasValue) {
  TArgs args = ToolArgs();
  // Removes only the first occurrence, together with its value when hasValue is set; the casts
  // give the iterator offsets a signed type.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == option) {
      args.erase(args.begin() + static_cast<long>(i),
                 args.begin() + static_cast<long>(i + (hasValue ? 2 : 1)));
      break;
    }
  }
  return args;
}

// Takes args by value, so the base list, usually ToolArgs(), is copied and then extended.
TArgs Plus(TArgs args, const TArgs& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Each row isolates one check. CaseMatters drops -repeater before adding -Repeater so that only
// the unknown name is reported. The port rows require plain digits from 1 to 65535, with no sign
// and nothing after them. HostLikeAnOption refuses -rfbport as a host name, while in
// PortValueIsAnOption the -desktop that follows -connectPort makes the port's value count as
// missing. GivenTwice and FlagTwice append to a full set, so the repeat is what gets reported.
// Nothing shows that -repeater is the first missing option named.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionsRefused,
    testing::Values(
        TRefused{"UnknownOption", Plus(ToolArgs(), {"-listen"}), "unknown option \"-listen\""},
        TRefused{"StrayWord", Plus(ToolArgs(), {"extra"}), "unknown option \"extra\""},
        TRefused{"CaseMatters", Plus(Without("-repeater", false), {"-Repeater"}),
                 "unknown option \"-Repeater\""},
        TRefused{"HostValueMissingAtEnd", Plus(Without("-connectHost", true), {"-connectHost"}),
                 "-connectHost needs a value"},
        TRefused{"PortValueIsAnOption",
                 {"-repeater", "-connectHost", "h", "-connectPort", "-desktop", "ID:1"},
                 "-connectPort needs a value"},
        TRefused{"DesktopValueMissing", Plus(Without("-desktop", true), {"-desktop"}),
                 "-desktop needs a value"},
        TRefused{"DepthValueMissing", Plus(Without("-maxDepth", true), {"-maxDepth"}),
                 "-maxDepth needs a value"},
        TRefused{"GivenTwice", Plus(ToolArgs(), {"-connectPort", "2012"}),
                 "-connectPort is given twice"},
        TRefused{"FlagTwice", Plus(ToolArgs(), {"-repeater"}), "-repeater is given twice"},
        TRefused{"PortZero", With("-connectPort", "0"),
                 "-connectPort \"0\" is not a port from 1 to 65535"},
        TRefused{"PortTooHigh", With("-connectPort", "65536"),
                 "-connectPort \"65536\" is not a port from 1 to 65535"},
        TRefused{"PortHuge", With("-connectPort", "99999999999"),
                 "-connectPort \"99999999999\" is not a port from 1 to 65535"},
        TRefused{"PortNegative", With("-connectPort", "-5"),
                 "-connectPort \"-5\" is not a port from 1 to 65535"},
        TRefused{"PortSigned", With("-connectPort", "+5"),
                 "-connectPort \"+5\" is not a port from 1 to 65535"},
        TRefused{"PortNotANumber", With("-connectPort", "20x1"),
                 "-connectPort \"20x1\" is not a port from 1 to 65535"},
        TRefused{"PortEmpty", With("-connectPort", ""),
                 "-connectPort \"\" is not a port from 1 to 65535"},
        TRefused{"HostWithBlank", With("-connectHost", "a b"),
                 "-connectHost \"a b\" is not a host name or address"},
        TRefused{"HostWithPlus", With("-connectHost", "h+evil:1"),
                 "-connectHost \"h+evil:1\" is not a host name or address"},
        TRefused{"HostWithComma", With("-connectHost", "h,other"),
                 "-connectHost \"h,other\" is not a host name or address"},
        TRefused{"HostWithSlash", With("-connectHost", "/tmp/file"),
                 "-connectHost \"/tmp/file\" is not a host name or address"},
        TRefused{"HostWithSemicolon", With("-connectHost", "h;rm"),
                 "-connectHost \"h;rm\" is not a host name or address"},
        TRefused{"HostLikeAnOption", With("-connectHost", "-rfbport"),
                 "-connectHost \"-rfbport\" is not a host name or address"},
        TRefused{"HostEmpty", With("-connectHost", ""),
                 "-connectHost \"\" is not a host name or address"},
        TRefused{"HostTooLong", With("-connectHost", std::string(254, 'a')),
                 "-connectHost \"" + std::string(254, 'a') + "\" is not a host name or address"},
        TRefused{"DesktopWithoutId", With("-desktop", "4711"),
                 "-desktop \"4711\" is not ID: followed by 1 to 4 digits"},
        TRefused{"DesktopEmptyId", With("-desktop", "ID:"),
                 "-desktop \"ID:\" is not ID: followed by 1 to 4 digits"},
        TRefused{"DesktopFiveDigits", With("-desktop", "ID:12345"),
                 "-desktop \"ID:12345\" is not ID: followed by 1 to 4 digits"},
        TRefused{"DesktopLetter", With("-desktop", "ID:12a"),
                 "-desktop \"ID:12a\" is not ID: followed by 1 to 4 digits"},
        TRefused{"DesktopLowerCase", With("-desktop", "id:12"),
                 "-desktop \"id:12\" is not ID: followed by 1 to 4 digits"},
        TRefused{"DepthZero", With("-maxDepth", "0"),
                 "-maxDepth \"0\" is not a depth from 1 to 32"},
        TRefused{"DepthTooHigh", With("-maxDepth", "33"),
                 "-maxDepth \"33\" is not a depth from 1 to 32"},
        TRefused{"NoRepeater", Without("-repeater", false), "-repeater is missing"},
        TRefused{"NoHost", Without("-connectHost", true), "-connectHost is missing"},
        TRefused{"NoPort", Without("-connectPort", true), "-connectPort is missing"},
        TRefused{"NoDesktop", Without("-desktop", true), "-desktop is missing"},
        TRefused{"Nothing", {}, "-repeater is missing"}),
    [](const testing::TestParamInfo<TRefused>& param) { return std::string(param.param.Name); });

}  // namespace
