/*
 * Checks the log filter against tables. NeutralLine rewrites the two texts "Client Connected" and
 * "disconnected" into forms that HoldsToolText no longer finds and leaves similar spellings alone.
 * MarkOf sorts log lines into a display failure, a shared-memory failure or nothing. Both
 * rewritten and untouched lines are also passed to HoldsToolText, so every case tests the finder
 * as well.
 */
#include "LogFilter.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Names the cases of a table by their Name.
constexpr auto KByName = [](const auto& param) { return std::string(param.param.Name); };

struct TRewrite {
  const char* Name;
  const char* Line;
  const char* Expected;
};

void PrintTo(const TRewrite& c, std::ostream* out) {
  *out << c.Name;
}

class NeutralLines : public testing::TestWithParam<TRewrite> {};

TEST_P(NeutralLines, NeitherTextIsLeft) {
  const std::string out = NeutralLine(GetParam().Line);
  // As the rows show, the rewrite lowers the C of Connected after Client and capitalises the d of
  // disconnected, and the output must then hold neither text.
  EXPECT_EQ(out, GetParam().Expected);
  EXPECT_FALSE(HoldsToolText(out));
}

// CarriageReturn and Empty show that nothing besides the two texts is touched, not even a trailing
// \r. In NestedDisconnected only the inner disconnected is rewritten, and the result
// disDisconnectedconnected holds no new disconnected, because the capital D breaks both the inner
// spelling and the outer one.
INSTANTIATE_TEST_SUITE_P(
    Table, NeutralLines,
    testing::Values(
        TRewrite{"X11vncClientDisconnected",
                 "15/12/2026 21:03:10 x11vnc: client disconnected from 127.0.0.1",
                 "15/12/2026 21:03:10 x11vnc: client Disconnected from 127.0.0.1"},
        TRewrite{"ClientConnected", "Client Connected", "Client connected"},
        TRewrite{"TwoClientConnected", "x Client Connected y Client Connected",
                 "x Client connected y Client connected"},
        TRewrite{"TwoDisconnected", "disconnected disconnected", "Disconnected Disconnected"},
        TRewrite{"BothTexts", "Client Connected, then disconnected",
                 "Client connected, then Disconnected"},
        // A change must not leave a new occurrence out of the letters around it.
        TRewrite{"NestedDisconnected", "disdisconnectedconnected", "disDisconnectedconnected"},
        TRewrite{"NestedClient", "Client Client Connected", "Client Client connected"},
        TRewrite{"CarriageReturn", "disconnected\r", "Disconnected\r"}, TRewrite{"Empty", "", ""}),
    KByName);

// A line that holds neither text, so NeutralLine must return it exactly as it came.
struct TKept {
  const char* Name;
  const char* Line;
};

void PrintTo(const TKept& c, std::ostream* out) {
  *out << c.Name;
}

class UntouchedLines : public testing::TestWithParam<TKept> {};

// Both checks together show these lines are neither rewritten nor found: only the exact spellings
// count, so variants in case, spacing or letters pass through.
TEST_P(UntouchedLines, ComeBackUnchanged) {
  EXPECT_EQ(NeutralLine(GetParam().Line), GetParam().Line);
  EXPECT_FALSE(HoldsToolText(GetParam().Line));
}

// Neighbours of the two texts that the tool does not act on.
INSTANTIATE_TEST_SUITE_P(
    Table, UntouchedLines,
    testing::Values(TKept{"Ordinary", "15/12/2026 21:01:16 connect_tcp: trying:   127.0.0.1 47001"},
                    TKept{"CapitalD", "Disconnected"}, TKept{"LowerCaseClient", "client connected"},
                    TKept{"TwoBlanks", "Client  Connected"}, TKept{"Broken", "disconnecte d"},
                    TKept{"AllCapitals", "CLIENT CONNECTED"}),
    KByName);

// HoldsToolText searches all the bytes it is given. The string_view spans 18 bytes with a NUL as
// its second byte, so the search must go on past it to find Client Connected.
TEST(LogFilter, HoldsToolTextFindsEitherAnywhere) {
  EXPECT_TRUE(HoldsToolText("xdisconnectedx"));
  EXPECT_TRUE(HoldsToolText("Client Connected"));
  EXPECT_TRUE(HoldsToolText(std::string_view("a\0Client Connected", 18)));
  // A capital C inside disconnected breaks both texts, so nothing is found.
  EXPECT_FALSE(HoldsToolText("Client disConnected"));
}

// A log line and the mark that MarkOf must return for it.
struct TMarked {
  const char* Name;
  const char* Line;
  TX11vncMark Mark;
};

void PrintTo(const TMarked& c, std::ostream* out) {
  *out << c.Name;
}

class X11vncMarks : public testing::TestWithParam<TMarked> {};

TEST_P(X11vncMarks, LineSaysWhatHappened) {
  // Only lines saying that the display could not be opened or that shared memory could not be had
  // get a mark. A line about shm that goes on in another mode, ordinary lines and the empty line
  // all get None.
  EXPECT_EQ(MarkOf(GetParam().Line), GetParam().Mark);
}

// Lines as x11vnc 0.9.16 writes them.
INSTANTIATE_TEST_SUITE_P(
    Table, X11vncMarks,
    testing::Values(
        TMarked{"OpenDisplayFailed", "15/12/2026 21:03:10 XOpenDisplay(\":77\") failed.",
                TX11vncMark::DisplayFailed},
        TMarked{"OpenDisplayFailedBanner", "15/12/2026 21:03:10 *** XOpenDisplay failed (:77)",
                TX11vncMark::DisplayFailed},
        TMarked{"ShmgetFailed", "16/12/2026 00:50:55 shmget(scanline) failed.",
                TX11vncMark::SharedMemoryFailed},
        TMarked{"ShmgetNoSpace", "16/12/2026 00:50:55 shmget: No space left on device",
                TX11vncMark::SharedMemoryFailed},
        TMarked{"ShmRevertsToOneTile",
                "16/12/2026 00:50:45 shm: reverting to -onetile mode. If this problem persists",
                TX11vncMark::None},
        TMarked{"HandshakeLine", "15/12/2026 21:08:25 client_set_net: 127.0.0.1  0.0004",
                TX11vncMark::None},
        TMarked{"UsingDisplay", "15/12/2026 21:03:10 Using X display :0", TX11vncMark::None},
        TMarked{"Empty", "", TX11vncMark::None}),
    KByName);

}  // namespace
