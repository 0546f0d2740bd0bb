/*
 * Tests TServerProcess, a supervisor around a TProcess that runs one child at a time, turns the
 * bytes the child writes to standard error into line events for a handler, and stops the child.
 * The events expected are 0 "Process started." from Start, 2 with one line from Poll or Stop, 3
 * "Pipe closed." from Poll when the error stream ends or a handler throws, and 1 "Process
 * finished." from Stop. The fixture records each event with its sender and whether the supervisor
 * was active at that moment, and an optional reaction lets a handler call Start or Stop or throw
 * in the middle of the read loop. Marker files that the helper touches show when the bytes are
 * surely in the pipe, so each Poll sees a known input.
 */
#include "UServerProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Process.h"
#include "ProcessTestSupport.h"

namespace {

using testsupport::HelperCommand;
using testsupport::TTempDir;
using testsupport::WaitUntil;

struct TEventRecord {
  // The object passed to the handler; only the tests that check it read this field.
  TObject* Sender;
  std::int32_t Event;
  std::string Msg;
  // Active() as read inside the handler, showing whether the event came before or after the state
  // changed.
  bool ActiveThen;
};

// Ignores Sender and ActiveThen, so expected events built with Ev match on number and text alone.
bool operator==(const TEventRecord& a, const TEventRecord& b) {
  return a.Event == b.Event && a.Msg == b.Msg;
}

// Bytes outside printable ASCII are printed as \x escapes, so a failing comparison shows CR, NUL
// or high bytes; the & 0xff keeps a negative char from printing as a wide value.
void PrintTo(const TEventRecord& r, std::ostream* os) {
  *os << "{" << r.Event << ", \"";
  for (char c : r.Msg) {
    if (c >= 32 && c < 127) {
      *os << c;
    } else {
      *os << "\\x" << std::hex << (static_cast<unsigned>(c) & 0xff) << std::dec;
    }
  }
  *os << "\"}";
}

// Sender and ActiveThen are left empty because operator== never reads them.
TEventRecord Ev(std::int32_t event, std::string msg) {
  return {nullptr, event, std::move(msg), false};
}

// A supervisor owned by a component standing in for the window, with a
// handler that records every event and then runs an optional reaction.
class ServerProcessTest : public testing::Test {
 protected:
  // FOwner owns the supervisor and frees it, so FServer is a plain pointer that owns nothing; each
  // record is stored before FReact runs, so events raised by a reaction come after the event that
  // caused them.
  ServerProcessTest() : FOwner(new TComponent(nullptr)), FServer(new TServerProcess(FOwner.get())) {
    FServer->SetOnServerEvent([this](TObject& sender, std::int32_t event, std::string msg) {
      FEvents.push_back({&sender, event, msg, FServer->Active()});
      if (FReact) {
        FReact(event, msg);
      }
    });
  }
  // FReact is cleared first so that the final Stop's events run no test reaction, which could
  // throw or use locals of a test body that has already returned.
  ~ServerProcessTest() override {
    FReact = nullptr;
    FServer->Stop();
  }

  // Polls until Condition holds; every result of Poll is kept.
  bool PollUntil(const std::function<bool()>& condition) {
    return WaitUntil([&] {
      FPollResults.push_back(FServer->Poll());
      return condition();
    });
  }
  // The count includes event 0 from Start.
  bool PollUntilEvents(std::size_t count) {
    return PollUntil([&] { return FEvents.size() >= count; });
  }
  // Starts a child that writes Text without a line feed and polls once it
  // is surely in the pipe, so that Text is the unfinished line.
  void StartWithUnfinishedLine(const std::string& text) {
    // The helper writes the text and then touches the marker; once the file exists the bytes are
    // in the pipe, so the single Poll sees them, and with no line feed it raises nothing and
    // returns false.
    FServer->Start(HelperCommand("err '" + text + "' touch " + FDir.File("written") + " hang"));
    ASSERT_TRUE(WaitUntil([&] { return testsupport::FileExists(FDir.File("written")); }));
    ASSERT_FALSE(FServer->Poll());
    ASSERT_EQ(FEvents.size(), 1u);
  }
  // first must not exceed FEvents.size().
  std::vector<TEventRecord> EventsFrom(std::size_t first) const {
    return {FEvents.begin() + static_cast<std::ptrdiff_t>(first), FEvents.end()};
  }

  TTempDir FDir;
  TComponentPtr<TComponent> FOwner;
  TServerProcess* FServer;
  std::vector<TEventRecord> FEvents;
  // One entry for each Poll made by PollUntil; the last entry is what the final Poll returned.
  std::vector<bool> FPollResults;
  // Called after each recorded event when it is set.
  std::function<void(std::int32_t, const std::string&)> FReact;
};

using Events = std::vector<TEventRecord>;

// --- The component and its events ---

TEST(ServerProcessComponent, CreatedIdleAndOwnedWithItsProcess) {
  // The supervisor's own TProcess is its only component, and its class info names TComponent as
  // its parent.
  TComponentPtr<TComponent> owner(new TComponent(nullptr));
  auto* server = new TServerProcess(owner.get());
  EXPECT_FALSE(server->Active());
  EXPECT_FALSE(static_cast<bool>(server->OnServerEvent()));
  EXPECT_EQ(server->Owner(), owner.get());
  ASSERT_EQ(server->ComponentCount(), 1);
  EXPECT_EQ(server->Components(0)->ClassName(), "TProcess");
  EXPECT_EQ(server->ClassName(), "TServerProcess");
  EXPECT_EQ(server->ClassInfo().Parent, &TComponent::StaticClassInfo());
  EXPECT_FALSE(server->Poll());
  // The handler can also be bound by name, as a stored form would.
  const TPropInfo* property = server->ClassInfo().FindProperty("OnServerEvent");
  ASSERT_NE(property, nullptr);
  int calls = 0;
  TPropValue value;
  value.Kind = TPropKind::Method;
  value.Method = TServerEvent([&](TObject&, std::int32_t, std::string) { ++calls; });
  property->Set(*server, value);
  server->Start(HelperCommand("hang"));
  server->Stop();
  // Two calls, event 0 from Start and event 1 from Stop, both reaching the handler that was set
  // through the property.
  EXPECT_EQ(calls, 2);
  owner.reset();  // frees the supervisor and its TProcess
}

// With no handler bound, Start, Poll and Stop still work; the result of the 200 ms wait is not
// checked, because the line only has to be read without a handler.
TEST(ServerProcessComponent, WithoutAHandlerEventsAreDropped) {
  TComponentPtr<TServerProcess> server(new TServerProcess(nullptr));
  server->Start(HelperCommand("err \"line\\n\" hang"));
  EXPECT_TRUE(server->Active());
  WaitUntil([&] { return server->Poll(); }, std::chrono::milliseconds(200));
  server->Stop();
  EXPECT_FALSE(server->Active());
}

// An event goes to whichever handler is bound when it is raised: event 0 to the recorder, event 1
// to second, and after unbinding with nullptr the next Start and Stop reach neither.
TEST_F(ServerProcessTest, EachEventGoesToTheHandlerBoundWhenItIsRaised) {
  std::vector<std::string> second;
  FServer->Start(HelperCommand("hang"));
  FServer->SetOnServerEvent([&](TObject&, std::int32_t event, std::string msg) {
    second.push_back(std::to_string(event) + msg);
  });
  FServer->Stop();
  FServer->SetOnServerEvent(nullptr);
  FServer->Start(HelperCommand("hang"));
  FServer->Stop();
  EXPECT_EQ(FEvents, (Events{Ev(0, "Process started.")}));
  EXPECT_EQ(FEvents[0].Sender, FServer);
  EXPECT_EQ(second, (std::vector<std::string>{"1Process finished."}));
}

// --- Start ---

TEST_F(ServerProcessTest, StartRaisesEventZeroBeforeBecomingActive) {
  // ActiveThen is false, so event 0 is raised before Active becomes true.
  FServer->Start(HelperCommand("hang"));
  EXPECT_TRUE(FServer->Active());
  ASSERT_EQ(FEvents, (Events{Ev(0, "Process started.")}));
  EXPECT_FALSE(FEvents[0].ActiveThen);
  EXPECT_EQ(FEvents[0].Sender, FServer);
}

// Because Active is still false during event 0, the Stop in the reaction finds nothing to stop;
// Start then completes, and no event 1 appears.
TEST_F(ServerProcessTest, AStopInsideEventZeroDoesNothing) {
  FReact = [this](std::int32_t event, const std::string&) {
    if (event == 0) {
      FServer->Stop();
    }
  };
  FServer->Start(HelperCommand("hang"));
  EXPECT_TRUE(FServer->Active());
  EXPECT_EQ(FEvents, (Events{Ev(0, "Process started.")}));
}

TEST_F(ServerProcessTest, TheChildsInputIsClosedAtOnce) {
  // The child waits for the end of its standard input before it speaks.
  FServer->Start(HelperCommand("cat err 'input ended\\n' hang"));
  ASSERT_TRUE(PollUntilEvents(2));
  // The line comes without its line feed, and the child prints it only after its input has ended,
  // so Start closed that input.
  EXPECT_EQ(FEvents[1], Ev(2, "input ended"));
}

// While a child runs, further Start calls return without raising event 0 or looking at their
// command line, so even "" gives no error, and the line that arrives is the first child's.
TEST_F(ServerProcessTest, StartWhileActiveIsIgnored) {
  TTempDir dir;
  FServer->Start(HelperCommand("wait-for " + dir.File("go") + " err \"first\\n\" hang"));
  FServer->Start(HelperCommand("err \"second\\n\" hang"));
  FServer->Start("");  // not even looked at
  EXPECT_EQ(FEvents.size(), 1u);
  // Creating go lets the first child go on to print.
  dir.Write("go", "", 0644);
  ASSERT_TRUE(PollUntilEvents(2));
  EXPECT_EQ(FEvents[1], Ev(2, "first"));
}

struct TStartFailure {
  const char* Name;
  std::string CommandLine;
  std::string Message;
};

void PrintTo(const TStartFailure& c, std::ostream* os) {
  *os << c.Name;
}

class StartFailure : public ServerProcessTest, public testing::WithParamInterface<TStartFailure> {};

// Start lets the EProcess pass out, raises no event, stays inactive and leaves no descriptor or
// child; the supervisor can then start normally.
TEST_P(StartFailure, PassesTheErrorOutAndLeavesNothing) {
  const std::vector<int> before = testsupport::OpenDescriptors();
  try {
    FServer->Start(GetParam().CommandLine);
    FAIL() << "Start did not raise";
  } catch (const EProcess& e) {
    EXPECT_EQ(e.Message(), GetParam().Message);
  }
  EXPECT_TRUE(FEvents.empty());
  EXPECT_FALSE(FServer->Active());
  EXPECT_FALSE(FServer->Poll());
  EXPECT_EQ(testsupport::OpenDescriptors(), before);
  EXPECT_TRUE(testsupport::NoChildLeft());
  // A later start tries again from the beginning.
  FServer->Start(HelperCommand("hang"));
  EXPECT_TRUE(FServer->Active());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartFailure,
    testing::Values(TStartFailure{"Empty", "", "Cannot execute empty command-line"},
                    TStartFailure{"Blanks", "   ", "Cannot execute empty command-line"},
                    TStartFailure{"Missing", "zudido-no-such-server -desktop ID:1",
                                  "Executable not found: \"zudido-no-such-server\""}),
    [](const testing::TestParamInfo<TStartFailure>& param) {
      return std::string(param.param.Name);
    });

// The quoted path has blanks in both folder and file name; the helper reached through the symlink
// prints x y as one line.
TEST_F(ServerProcessTest, QuotedProgramPathWithBlanks) {
  TTempDir dir;
  const std::string folder = dir.File("a folder");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::symlink(testsupport::ChildHelper().c_str(), (folder + "/OSX server").c_str()), 0);
  FServer->Start("\"" + folder + "/OSX server\" err 'x y' err \\n hang");
  ASSERT_TRUE(PollUntilEvents(2));
  EXPECT_EQ(FEvents[1], Ev(2, "x y"));
}

// The file exists but cannot run, so Start succeeds and the child ends at once; Poll then finds
// the error stream ended, raises event 3 and returns true.
TEST_F(ServerProcessTest, AProgramThatCannotRunStartsAndIsNoticedAtItsEnd) {
  TTempDir dir;
  const std::string program = dir.Write("server", "not a program\n", 0644);
  FServer->Start("\"" + program + "\"");
  EXPECT_TRUE(FServer->Active());
  ASSERT_TRUE(PollUntilEvents(2));
  EXPECT_EQ(EventsFrom(0), (Events{Ev(0, "Process started."), Ev(3, "Pipe closed.")}));
  EXPECT_TRUE(FPollResults.back());
  FServer->Stop();  // the child is gone: no blocking
  EXPECT_EQ(FEvents.back(), Ev(1, "Process finished."));
}

// --- Stop ---

TEST_F(ServerProcessTest, StopWhileIdleAndStopTwiceDoNothing) {
  // Stop with no child raises nothing, and neither does a second Stop after the first has
  // finished; event 1 is raised with Active already false.
  FServer->Stop();
  EXPECT_TRUE(FEvents.empty());
  FServer->Start(HelperCommand("hang"));
  FServer->Stop();
  FServer->Stop();
  EXPECT_EQ(FEvents, (Events{Ev(0, "Process started."), Ev(1, "Process finished.")}));
  EXPECT_FALSE(FEvents[1].ActiveThen);
  EXPECT_TRUE(testsupport::NoChildLeft());
}

// Waiting for the ready line makes sure the child ignores SIGTERM before Stop is called, and Stop
// must still end it.
TEST_F(ServerProcessTest, StopEndsAChildThatIgnoresSigterm) {
  FServer->Start(HelperCommand("ignore-term err \"ready\\n\" hang"));
  ASSERT_TRUE(PollUntilEvents(2));
  FServer->Stop();
  EXPECT_FALSE(FServer->Active());
  EXPECT_EQ(FEvents.back(), Ev(1, "Process finished."));
  EXPECT_TRUE(testsupport::NoChildLeft());
}

TEST_F(ServerProcessTest, StopReportsTheUnfinishedLineAndKeepsIt) {
  // The six bytes a, b, CR, LF, c, d in the pipe at once.
  FServer->Start(HelperCommand("err ab\\r\\ncd hang"));
  ASSERT_TRUE(PollUntilEvents(2));
  // Only LF ends a line: the CR stays in the text, and cd has no line feed yet, so Poll returns
  // false.
  EXPECT_EQ(EventsFrom(1), (Events{Ev(2, "ab\r")}));
  EXPECT_FALSE(FPollResults.back());
  FServer->Stop();
  // Stop raises the held cd as a last line, with Active already false, before event 1.
  EXPECT_EQ(EventsFrom(2), (Events{Ev(2, "cd"), Ev(1, "Process finished.")}));
  EXPECT_FALSE(FEvents[2].ActiveThen);
  // Kept until the next start empties it; a further stop has nothing to say.
  FServer->Stop();
  EXPECT_EQ(FEvents.size(), 4u);
  FServer->Start(HelperCommand("hang"));
  FServer->Stop();
  EXPECT_EQ(EventsFrom(4), (Events{Ev(0, "Process started."), Ev(1, "Process finished.")}));
}

// Stop reports only bytes that a Poll has already read: "held" and "\nunread" were never polled,
// so neither appears.
TEST_F(ServerProcessTest, BytesUnreadWhenStopBeginsAreNeverReported) {
  TTempDir dir;
  FServer->Start(HelperCommand("err held err \"\\nunread\" touch " + dir.File("done") + " hang"));
  ASSERT_TRUE(WaitUntil([&] { return testsupport::FileExists(dir.File("done")); }));
  FServer->Stop();
  EXPECT_EQ(EventsFrom(1), (Events{Ev(1, "Process finished.")}));
}

// The handler's msg is a string of its own, so a Start that replaces the buffer leaves it as
// "unfinished"; Stop still raises event 1 after the new start, and the supervisor ends active.
TEST_F(ServerProcessTest, AStartInsideStopsLineEventSeesTheWholeLine) {
  StartWithUnfinishedLine("unfinished");
  FReact = [this](std::int32_t event, const std::string& msg) {
    if (event == 2) {
      FServer->Start(HelperCommand("hang"));  // empties FBuffer
      EXPECT_EQ(msg, "unfinished");
    }
  };
  FServer->Stop();
  EXPECT_EQ(EventsFrom(1),
            (Events{Ev(2, "unfinished"), Ev(0, "Process started."), Ev(1, "Process finished.")}));
  EXPECT_TRUE(FServer->Active());
}

// An exception from the line event leaves Stop before event 1, yet the supervisor is already
// inactive and the child is gone.
TEST_F(ServerProcessTest, AnExceptionFromStopsEventsPassesOut) {
  StartWithUnfinishedLine("partial");
  FReact = [](std::int32_t event, const std::string&) {
    if (event == 2) {
      throw std::runtime_error("handler");
    }
  };
  EXPECT_THROW(FServer->Stop(), std::runtime_error);
  EXPECT_FALSE(FServer->Active());
  EXPECT_EQ(FEvents.back(), Ev(2, "partial"));  // no event 1
  EXPECT_TRUE(testsupport::NoChildLeft());
}

// --- Poll and the read loop ---

TEST_F(ServerProcessTest, PollWithAQuietChildRaisesNothing) {
  FServer->Start(HelperCommand("hang"));
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(FServer->Poll());
  }
  EXPECT_EQ(FEvents.size(), 1u);
  FServer->Stop();
  EXPECT_FALSE(FServer->Poll());  // not Active: nothing touched
  EXPECT_EQ(FEvents.size(), 2u);
}

struct TLinesCase {
  const char* Name;
  std::string Written;  // as the helper's err argument
  // Lines expected from the single Poll, in order and without their line feeds.
  std::vector<std::string> Lines;
  // The last line Stop raises; empty means no such event is expected.
  std::string Unfinished;
};

void PrintTo(const TLinesCase& c, std::ostream* os) {
  *os << c.Name;
}

class PollLines : public ServerProcessTest, public testing::WithParamInterface<TLinesCase> {};

// The whole text is in the pipe before the single Poll, so every complete line must come from that
// call, and Poll returns false because it raised only line events.
TEST_P(PollLines, CutsTheBytesIntoLinesInOnePoll) {
  TTempDir dir;
  // One write, then a marker: once it exists every byte is in the pipe.
  FServer->Start(
      HelperCommand("err '" + GetParam().Written + "' touch " + dir.File("written") + " hang"));
  ASSERT_TRUE(WaitUntil([&] { return testsupport::FileExists(dir.File("written")); }));
  EXPECT_FALSE(FServer->Poll());
  Events expected;
  for (const std::string& line : GetParam().Lines) {
    expected.push_back(Ev(2, line));
  }
  EXPECT_EQ(EventsFrom(1), expected);
  FServer->Stop();
  Events atStop;
  if (!GetParam().Unfinished.empty()) {
    atStop.push_back(Ev(2, GetParam().Unfinished));
  }
  atStop.push_back(Ev(1, "Process finished."));
  EXPECT_EQ(EventsFrom(1 + expected.size()), atStop);
}

using namespace std::string_literals;

// Only LF splits: CR, NUL and bytes of 0x80 and above stay in the line, empty lines are raised as
// empty strings, and a tail without LF waits for Stop.
INSTANTIATE_TEST_SUITE_P(
    Cases, PollLines,
    testing::Values(TLinesCase{"SixBytes", "ab\\r\\ncd", {"ab\r"}, "cd"},
                    TLinesCase{
                        "SeveralLinesInOrder", "one\\ntwo\\nthree\\n", {"one", "two", "three"}, ""},
                    TLinesCase{"EmptyLines", "\\n\\n", {"", ""}, ""},
                    TLinesCase{"NulKept", "a\\0b\\n", {"a\0b"s}, ""},
                    TLinesCase{"CarriageReturnsKept", "\\r\\rx\\r\\n\\r", {"\r\rx\r"}, "\r"},
                    TLinesCase{"HighBytesKept", "\\xff\\x80\\x01\\n", {"\xff\x80\x01"}, ""},
                    TLinesCase{"OnlyUnfinished", "no line feed", {}, "no line feed"}),
    [](const testing::TestParamInfo<TLinesCase>& param) { return std::string(param.param.Name); });

// par is held across two Polls without an event, and once tial and its line feed arrive, the two
// parts are raised as one line.
TEST_F(ServerProcessTest, ALineOverSeveralPollsIsRaisedWhole) {
  TTempDir dir;
  FServer->Start(HelperCommand("err par touch " + dir.File("a") + " wait-for " + dir.File("b") +
                               " err 'tial\\n' hang"));
  ASSERT_TRUE(WaitUntil([&] { return testsupport::FileExists(dir.File("a")); }));
  EXPECT_FALSE(FServer->Poll());
  EXPECT_FALSE(FServer->Poll());
  EXPECT_EQ(FEvents.size(), 1u);
  dir.Write("b", "", 0644);
  ASSERT_TRUE(PollUntilEvents(2));
  EXPECT_EQ(FEvents[1], Ev(2, "partial"));
}

// A Stop inside the first line event ends the loop: "two" and the partial "thr" are never raised,
// and the last Poll returns false.
TEST_F(ServerProcessTest, AHandlerThatStopsEndsTheReading) {
  FReact = [this](std::int32_t event, const std::string&) {
    if (event == 2) {
      FServer->Stop();
    }
  };
  FServer->Start(HelperCommand("err 'one\\ntwo\\nthr' hang"));
  ASSERT_TRUE(PollUntilEvents(2));
  EXPECT_EQ(EventsFrom(1), (Events{Ev(2, "one"), Ev(1, "Process finished.")}));
  EXPECT_FALSE(FPollResults.back());
  EXPECT_FALSE(FServer->Active());
}

// After Stop and Start inside a line event, the loop reads from the new child: the old child's
// "two" is dropped, and "new" follows event 0.
TEST_F(ServerProcessTest, AHandlerThatStopsAndStartsMovesTheReadingToTheNewChild) {
  TTempDir dir;
  const std::string ready = dir.File("ready");
  FReact = [&](std::int32_t event, const std::string& msg) {
    if (event == 2 && msg == "one") {
      FServer->Stop();
      FServer->Start(HelperCommand("err 'new\\n' touch " + ready + " hang"));
      // Let the new child's line be in its pipe before the loop goes on.
      ASSERT_TRUE(WaitUntil([&] { return testsupport::FileExists(ready); }));
    }
  };
  FServer->Start(HelperCommand("err 'one\\ntwo\\n' hang"));
  ASSERT_TRUE(PollUntilEvents(2));
  EXPECT_EQ(EventsFrom(1), (Events{Ev(2, "one"), Ev(1, "Process finished."),
                                   Ev(0, "Process started."), Ev(2, "new")}));
  EXPECT_TRUE(FServer->Active());
}

// An exception from a line handler is caught inside Poll and turned into event 3, with Poll
// returning true and the supervisor still active; the next Poll then raises "two".
TEST_F(ServerProcessTest, AHandlerThatThrowsGivesOnePipeClosed) {
  FReact = [](std::int32_t event, const std::string& msg) {
    if (event == 2 && msg == "one") {
      throw std::runtime_error("not caught by the handler");
    }
  };
  TTempDir dir;
  FServer->Start(HelperCommand("err 'one\\ntwo\\n' touch " + dir.File("written") + " hang"));
  ASSERT_TRUE(WaitUntil([&] { return testsupport::FileExists(dir.File("written")); }));
  EXPECT_TRUE(FServer->Poll());
  EXPECT_EQ(EventsFrom(1), (Events{Ev(2, "one"), Ev(3, "Pipe closed.")}));
  EXPECT_TRUE(FServer->Active());
  // The bytes behind that line stayed in the pipe.
  EXPECT_FALSE(FServer->Poll());
  EXPECT_EQ(EventsFrom(3), (Events{Ev(2, "two")}));
}

// An exception from the event 3 handler is not caught again and leaves Poll; the loop keeps
// polling until the child's exit ends the stream.
TEST_F(ServerProcessTest, AnExceptionFromThePipeClosedHandlerPassesOutOfPoll) {
  FReact = [](std::int32_t event, const std::string&) {
    if (event == 3) {
      throw std::runtime_error("from event 3");
    }
  };
  FServer->Start(HelperCommand("exit 0"));
  bool thrown = false;
  ASSERT_TRUE(WaitUntil([&] {
    try {
      FServer->Poll();
    } catch (const std::runtime_error&) {
      thrown = true;
    }
    return thrown;
  }));
}

// --- Sound behaviours beyond the plain read loop ---

TEST_F(ServerProcessTest, AChildThatEndsIsNoticedAfterItsLastBytes) {
  FServer->Start(HelperCommand("err 'last words\\nunfinished' exit 0"));
  ASSERT_TRUE(PollUntil([&] { return FEvents.size() >= 3; }));
  EXPECT_EQ(EventsFrom(1), (Events{Ev(2, "last words"), Ev(3, "Pipe closed.")}));
  EXPECT_TRUE(FPollResults.back());
  EXPECT_TRUE(FServer->Active());
  FServer->Stop();
  EXPECT_EQ(EventsFrom(3), (Events{Ev(2, "unfinished"), Ev(1, "Process finished.")}));
}

// Closing standard error is enough for event 3 even though the child keeps running until Stop ends
// it.
TEST_F(ServerProcessTest, AChildThatClosesItsStandardErrorIsNoticed) {
  FServer->Start(HelperCommand("err 'bye\\n' close-err hang"));
  ASSERT_TRUE(PollUntil([&] { return FEvents.size() >= 3; }));
  EXPECT_EQ(EventsFrom(1), (Events{Ev(2, "bye"), Ev(3, "Pipe closed.")}));
  FServer->Stop();
  EXPECT_EQ(FEvents.back(), Ev(1, "Process finished."));
  EXPECT_TRUE(testsupport::NoChildLeft());
}

TEST_F(ServerProcessTest, StandardOutputIsDrainedSoTheChildNeverBlocks) {
  // Far more than a pipe holds; the line on standard error comes after it.
  FServer->Start(HelperCommand("out-flood 4194304 err 'done\\n' hang"));
  // The line on standard error can only arrive if standard output is read as well, since the child
  // blocks once its output pipe is full.
  ASSERT_TRUE(PollUntilEvents(2));
  EXPECT_EQ(EventsFrom(1), (Events{Ev(2, "done")}));
}

// Neither the stray descriptor nor the pipes of the other supervisor's child may reach this child,
// which reports only its three pipes before it exits.
TEST_F(ServerProcessTest, TheChildGetsOnlyItsThreePipes) {
  int stray = ::open("/dev/null", O_RDONLY);  // no close-on-exec on purpose
  ASSERT_GE(stray, 0);
  TServerProcess* first = new TServerProcess(FOwner.get());
  first->Start(HelperCommand("hang"));
  FServer->Start(HelperCommand("fds exit 0"));
  // Five events: start, three lines, and pipe closed.
  ASSERT_TRUE(PollUntil([&] { return FEvents.size() >= 5; }));
  EXPECT_EQ(EventsFrom(1),
            (Events{Ev(2, "0 pipe"), Ev(2, "1 pipe"), Ev(2, "2 pipe"), Ev(3, "Pipe closed.")}));
  first->Stop();
  ::close(stray);
}

// Destroying the owner frees the active supervisor without a Stop: no event 1 is raised, no
// descriptor is left, and the child is still running and unreaped.
TEST(ServerProcessLifetime, DestroyingAnActiveSupervisorLeavesTheChildRunning) {
  std::vector<std::int32_t> events;
  std::string pidLine;
  const std::vector<int> before = testsupport::OpenDescriptors();
  {
    TComponentPtr<TComponent> owner(new TComponent(nullptr));
    auto* server = new TServerProcess(owner.get());
    server->SetOnServerEvent([&](TObject&, std::int32_t event, std::string msg) {
      events.push_back(event);
      if (event == 2) {
        pidLine = msg;
      }
    });
    server->Start(HelperCommand("pid hang"));
    ASSERT_TRUE(WaitUntil([&] {
      server->Poll();
      return !pidLine.empty();
    }));
  }
  EXPECT_EQ(events, (std::vector<std::int32_t>{0, 2}));
  EXPECT_EQ(testsupport::OpenDescriptors(), before);
  // The pid comes from the child's own line, because the supervisor is gone by now.
  const pid_t pid = static_cast<pid_t>(std::stol(pidLine));
  int status = 0;
  const pid_t waited = ::waitpid(pid, &status, WNOHANG);
  EXPECT_EQ(waited, 0);  // still running
  // Only while it is not collected is the pid still the child's.
  if (waited == 0) {
    ::kill(pid, SIGKILL);
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  }
}

}  // namespace
