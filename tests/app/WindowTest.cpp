/*
 * Exercises the window end to end through the fixture: its heights, the ID box's filtering of
 * keys, pastes and accessibility edits, the arguments a start passes, refused IDs, and missing or
 * unrunnable servers. The larger part has the fake server print to its standard error and checks
 * how the log, the button caption, the status and automatic restarts follow. The window reads the
 * server only when polled, so tests call Timer1Timer directly or let WaitUntil run the event loop.
 */
#include <sys/stat.h>

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "Settings.h"
#include "WindowFixture.h"

namespace {

using Lines = std::vector<std::string>;

// The lines the window itself writes. Pipe closed shows up when the server ends by itself or a
// restart fails.
const std::string kStarted = "Process started.";
const std::string kWaiting = "Waiting for VNC client to connect.";
const std::string kFinished = "Process finished.";
const std::string kPipeClosed = "Pipe closed.";

// --- Start-up and the log view ----------------------------------------------

TEST_F(WindowTest, OpensAtThePanelsHeightWithTheStoredState) {
  EXPECT_EQ(FForm->Height(), 64);
  EXPECT_EQ(FForm->FullHeight(), 219);
  EXPECT_FALSE(FForm->Server().Active());
  EXPECT_FALSE(FForm->cbLogging->Checked());
  EXPECT_FALSE(FForm->cbAutoRestart->Checked());
  EXPECT_EQ(FForm->btnStartStop->Caption(), "Start VNC");
  EXPECT_EQ(FForm->lbStatus->Caption(), "");
  // An empty memo reads as one empty line. Where a start is refused, the tests expect no lines at
  // all.
  EXPECT_EQ(Log(), Lines{""});
  EXPECT_EQ(FForm->editID->Text().size(), 4u);
}

TEST_F(WindowTest, ShowLogSwitchesBetweenTheFullAndThePanelsHeight) {
  FForm->cbLogging->SetChecked(true);
  EXPECT_EQ(FForm->Height(), 219);
  // The memo takes the difference between the full height and the panel's: 219 − 64 = 155.
  EXPECT_EQ(FForm->Memo1->Height(), 155);
  FForm->cbLogging->SetChecked(false);
  EXPECT_EQ(FForm->Height(), 64);

  // The full height is the one read at creation, not one the user chose.
  FForm->cbLogging->SetChecked(true);
  // Heights set by hand while the log shows or hides are not kept: each time the log is shown
  // again, the window returns to 219.
  FForm->SetHeight(300);
  FForm->cbLogging->SetChecked(false);
  FForm->cbLogging->SetChecked(true);
  EXPECT_EQ(FForm->Height(), 219);
  FForm->cbLogging->SetChecked(false);
  FForm->SetHeight(120);
  FForm->cbLogging->SetChecked(true);
  EXPECT_EQ(FForm->Height(), 219);
}

TEST_F(WindowTest, TicksWithoutAServerChangeNothing) {
  for (int i = 0; i < 5; ++i) {
    // Timer1Timer is the poll. With no server running it neither logs anything nor touches the
    // captions.
    FForm->Timer1Timer(*FForm);
  }
  EXPECT_EQ(Log(), Lines{""});
  EXPECT_EQ(FForm->btnStartStop->Caption(), "Start VNC");
  EXPECT_EQ(FForm->lbStatus->Caption(), "");
}

// --- The ID box -------------------------------------------------------------

TEST_F(WindowTest, KeyFilterPassesControlBytesAndDigitsOnly) {
  // Every byte value goes through the handler, which takes key by reference and sets a refused key
  // to 0. For example, 'a' (97) becomes 0, '5' stays, and 8 stays because it is below 32. The
  // unsigned cast lets bytes above 127 compare as 128–255.
  for (int byte = 0; byte < 256; ++byte) {
    char key = static_cast<char>(byte);
    FForm->editIDKeyPress(*FForm->editID, key);
    const bool passes = byte < 32 || (byte >= '0' && byte <= '9');
    EXPECT_EQ(static_cast<unsigned char>(key), passes ? byte : 0) << "byte " << byte;
  }
}

TEST_F(WindowTest, TypedKeysReachTheBoxOnlyAsDigitsAndAtMostFour) {
  auto* box = static_cast<QLineEdit*>(FForm->editID->Handle());
  FForm->editID->SetText("");
  // Of "1a -:2", only the digits 1 and 2 get through.
  QTest::keyClicks(box, "1a -:2");
  EXPECT_EQ(FForm->editID->Text(), "12");
  QTest::keyClick(box, Qt::Key_Backspace);  // control bytes reach the box
  EXPECT_EQ(FForm->editID->Text(), "1");
  QTest::keyClicks(box, "23456");
  // The box holds at most four characters, so "1" plus "23456" ends as "1234".
  EXPECT_EQ(FForm->editID->Text(), "1234");
  // Key events that carry text beyond ASCII and no key code are refused as well.
  for (const char* text : {"\u00e9", "\u20ac"}) {  // characters beyond ASCII
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8(text));
    QCoreApplication::sendEvent(box, &key);
  }
  EXPECT_EQ(FForm->editID->Text(), "1234");
}

TEST_F(WindowTest, PastedTextIsTakenOnlyWhenItIsDigits) {
  auto* box = static_cast<QLineEdit*>(FForm->editID->Handle());
  FForm->editID->SetText("");
  // A paste holding anything but digits is dropped as a whole, not cut down to "12".
  QGuiApplication::clipboard()->setText("12 -x");
  QTest::keySequence(box, QKeySequence::Paste);
  EXPECT_EQ(FForm->editID->Text(), "");
  QGuiApplication::clipboard()->setText("0613");
  QTest::keySequence(box, QKeySequence::Paste);
  EXPECT_EQ(FForm->editID->Text(), "0613");
}

TEST_F(WindowTest, AccessibleEditsLeaveTheIdBoxDigitsOnly) {
  // An on-screen keyboard or a dictation tool sets the text through the
  // accessibility interface (AT-SPI EditableText.SetTextContents is a
  // replace of the whole text); the ID still reaches the server as typed.
  WriteServer("exec sleep 60");
  FForm->editID->SetText("4711");
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(FForm->editID->Handle());
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->editableTextInterface(), nullptr);
  // A replace of the whole text with "1 -x" is refused, as are the insert and the value set that
  // follow, so the box keeps "4711".
  box->editableTextInterface()->replaceText(0, box->textInterface()->characterCount(),
                                            QStringLiteral("1 -x"));
  EXPECT_EQ(FForm->editID->Text(), "4711");
  box->editableTextInterface()->insertText(4, QStringLiteral(" -x"));
  EXPECT_EQ(FForm->editID->Text(), "4711");
  box->setText(QAccessible::Value, QStringLiteral("-x"));
  EXPECT_EQ(FForm->editID->Text(), "4711");

  Press(*FForm->btnStartStop);
  EXPECT_TRUE(FMessages.empty());
  ASSERT_TRUE(WaitUntil([&] { return ServerStarts() == 1; }));
  // Eleven lines, the script's path followed by ten arguments, with the ID last as a single
  // argument.
  EXPECT_EQ(ServerArgs(0).size(), 11u);
  EXPECT_EQ(ServerArgs(0).back(), "ID:4711");
}

TEST_F(WindowTest, TheLogRefusesAccessibleEdits) {
  WriteServer("exec sleep 60");
  Press(*FForm->btnStartStop);
  // UpdateDisplay brings the widget's text in line with Lines, so the snapshot matches what the
  // accessibility interface reports.
  FForm->Memo1->UpdateDisplay();
  QAccessibleInterface* log = QAccessible::queryAccessibleInterface(FForm->Memo1->Handle());
  ASSERT_NE(log, nullptr);
  ASSERT_NE(log->editableTextInterface(), nullptr);
  const QString shown = log->textInterface()->text(0, log->textInterface()->characterCount());
  log->editableTextInterface()->replaceText(0, log->textInterface()->characterCount(),
                                            QStringLiteral("Client Connected"));
  EXPECT_EQ(log->textInterface()->text(0, log->textInterface()->characterCount()).toStdString(),
            shown.toStdString());
  // The replacement changed neither the text that is shown nor the stored lines.
  EXPECT_EQ(Log(), (Lines{kStarted, kWaiting}));
}

// --- Starting ---------------------------------------------------------------

TEST_F(WindowTest, StartShowsTheWaitingStateAndGivesTheServerElevenArguments) {
  WriteServer("exec sleep 60");
  FForm->editID->SetText("0613");
  Press(*FForm->btnStartStop);

  EXPECT_TRUE(FMessages.empty());
  EXPECT_TRUE(FForm->Server().Active());
  // Start writes these two lines during the click itself, before any poll.
  EXPECT_EQ(Log(), (Lines{kStarted, kWaiting}));
  EXPECT_EQ(FForm->btnStartStop->Caption(), "Stop VNC");
  EXPECT_EQ(FForm->lbStatus->Caption(), "waiting for client");

  ASSERT_TRUE(WaitUntil([&] { return ServerStarts() == 1; }));
  // The path is FDir joined with "./vnc/OSXvnc-server", and it reaches the script as a single $0.
  EXPECT_EQ(ServerArgs(0), (Lines{FDir + "./vnc/OSXvnc-server", "-repeater", "-connectHost",
                                  kRepeaterHost, "-connectPort", "2011", "-maxDepth", "8",
                                  "-disableScreenSaver", "-desktop", "ID:0613"}));
}

// The box takes digits only, but whatever it holds when it has lost its
// filter (here unbound by the test; letters are upper-cased by the box) the
// window still never hands the server anything but up to four digits.
class BadIdTest : public WindowTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(BadIdTest, ReachesNoServerAndIsShownAsAnError) {
  const std::string& id = GetParam();
  WriteServer("exec sleep 60");
  // With the key handler unbound and the length limit set to 0, SetText takes any string, as the
  // assertion checks.
  FForm->editID->OnKeyPress = nullptr;
  FForm->editID->SetMaxLength(0);
  FForm->editID->SetText(id);
  ASSERT_EQ(FForm->editID->Text(), id);
  Press(*FForm->btnStartStop);
  // The refusal reaches the application's exception handling with the ID quoted, and no server is
  // started.
  EXPECT_EQ(FMessages, Lines{"Invalid ID \"" + id + "\": an ID is up to four digits"});
  EXPECT_FALSE(FForm->Server().Active());
  EXPECT_EQ(Log(), Lines{});
  EXPECT_EQ(FForm->btnStartStop->Caption(), "Start VNC");
  EXPECT_EQ(FForm->lbStatus->Caption(), "");
}

// The cases hold a space and a dash, a letter, five digits, characters beyond ASCII, and quote
// marks. They are named by index because these strings are not valid test names.
INSTANTIATE_TEST_SUITE_P(Window, BadIdTest,
                         ::testing::Values("1 -X", "12A4", "-X", "12345", "\u0661\u0662",
                                           "0613\"X\""),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           return "Case" + std::to_string(param.index);
                         });

TEST_F(WindowTest, MissingServerShowsTheMessageAndLeavesTheCaptions) {
  Press(*FForm->btnStartStop);
  // The message names the whole path in quotes, and the captions stay at their idle values.
  ASSERT_EQ(FMessages, Lines{"Executable not found: \"" + FDir + "./vnc/OSXvnc-server\""});
  EXPECT_EQ(Log(), Lines{});
  EXPECT_EQ(FForm->btnStartStop->Caption(), "Start VNC");
  EXPECT_EQ(FForm->lbStatus->Caption(), "");
  EXPECT_FALSE(FForm->Server().Active());

  // A failed start leaves the window idle, so the next click tries again and adds a second
  // message.
  Press(*FForm->btnStartStop);  // the next click tries again
  EXPECT_EQ(FMessages.size(), 2u);
}

TEST_F(WindowTest, UnrunnableServerStillShowsTheWaitingState) {
  WriteServer("");
  // Without its execute bit the script cannot run. The click still shows the waiting state and
  // raises no message.
  chmod((FDir + "vnc/OSXvnc-server").c_str(), 0644);
  Press(*FForm->btnStartStop);
  EXPECT_TRUE(FMessages.empty());
  EXPECT_EQ(FForm->btnStartStop->Caption(), "Stop VNC");
  EXPECT_EQ(FForm->lbStatus->Caption(), "waiting for client");
}

TEST_F(WindowTest, EmptyIdBoxClickDoesNothing) {
  WriteServer("exec sleep 60");
  // An empty box makes the click do nothing: the log stays as one empty line and no start is
  // recorded.
  FForm->editID->SetText("");
  Press(*FForm->btnStartStop);
  EXPECT_FALSE(FForm->Server().Active());
  EXPECT_EQ(Log(), Lines{""});
  EXPECT_EQ(FForm->btnStartStop->Caption(), "Start VNC");
  EXPECT_EQ(ServerStarts(), 0);
}

TEST_F(WindowTest, ClickWhileRunningStopsWithoutReadingTheIdBox) {
  WriteServer("exec sleep 60");
  Press(*FForm->btnStartStop);
  ASSERT_TRUE(FForm->Server().Active());
  // Stopping does not read the box, so an empty box does not block it. Each recorded server must
  // have been reaped by the stop.
  FForm->editID->SetText("");
  Press(*FForm->btnStartStop);
  EXPECT_FALSE(FForm->Server().Active());
  EXPECT_EQ(Log(), (Lines{kStarted, kWaiting, kFinished}));
  EXPECT_EQ(FForm->btnStartStop->Caption(), "Start VNC");
  EXPECT_EQ(FForm->lbStatus->Caption(), "stopped.");
  for (int pid : ServerPids()) {
    EXPECT_FALSE(IsUncollectedChild(pid));
  }
}

// --- What the server writes -------------------------------------------------

struct ServerLines {
  const char* name;
  // \\n in the source reaches printf as \n, which printf turns into a line feed.
  std::string printed;  // bytes the server writes to its standard error (printf format)
  bool autoRestart;
  Lines log;  // the log once the window has settled
  std::string button;
  std::string status;
  // How many args files the case expects, that is, how many times the server was started.
  int starts;
};

// Makes gtest print the case's name in place of its bytes.
void PrintTo(const ServerLines& c, std::ostream* os) {
  *os << c.name;
}

class ServerLinesTest : public WindowTest, public ::testing::WithParamInterface<ServerLines> {};

TEST_P(ServerLinesTest, LogAndStatusFollowTheServer) {
  const ServerLines& c = GetParam();
  // Only the first run writes, so a restarted server stays quiet.
  WriteServer("if [ \"$n\" = 0 ]; then printf '" + c.printed + "' >&2; fi\nexec sleep 60");
  FForm->cbAutoRestart->SetChecked(c.autoRestart);
  Press(*FForm->btnStartStop);
  ASSERT_TRUE(WaitUntil([&] { return Log() == c.log && ServerStarts() == c.starts; }))
      << "log has " << Log().size() << " lines, last: " << Log().back();
  EXPECT_EQ(FForm->btnStartStop->Caption(), c.button);
  EXPECT_EQ(FForm->lbStatus->Caption(), c.status);
  // The window counts as active exactly when its button offers to stop.
  EXPECT_EQ(FForm->Server().Active(), c.button == "Stop VNC");
}

// The explicit length keeps the NUL and the text after it. The const char* constructor would stop
// at the NUL.
const std::string kNulLine("a\0b disconnected", 16);

// A line holding "disconnected" stops the server even after "Client Connected" or two connects.
// With automatic restart on, the window starts the server again and the log begins anew with only
// the two start lines. Matching is case-sensitive, so "Disconnected" neither stops nor restarts. A
// trailing \r and an embedded NUL stay in the logged line without hiding the match.
INSTANTIATE_TEST_SUITE_P(
    Window, ServerLinesTest,
    ::testing::Values(
        ServerLines{"ClientConnected",
                    "Client Connected\\n",
                    false,
                    {kStarted, kWaiting, "Client Connected"},
                    "Stop VNC",
                    "connected",
                    1},
        ServerLines{"DisconnectedStops",
                    "12:00 viewer disconnected\\n",
                    false,
                    {kStarted, kWaiting, "12:00 viewer disconnected", kFinished},
                    "Start VNC",
                    "stopped.",
                    1},
        ServerLines{"DisconnectedRestarts",
                    "disconnected\\n",
                    true,
                    {kStarted, kWaiting},
                    "Stop VNC",
                    "waiting for client",
                    2},
        ServerLines{"BothTextsTakeTheStop",
                    "Client Connected, then disconnected\\n",
                    false,
                    {kStarted, kWaiting, "Client Connected, then disconnected", kFinished},
                    "Start VNC",
                    "stopped.",
                    1},
        ServerLines{"BothTextsOtherOrder",
                    "disconnected Client Connected\\n",
                    false,
                    {kStarted, kWaiting, "disconnected Client Connected", kFinished},
                    "Start VNC",
                    "stopped.",
                    1},
        ServerLines{"CaseCounts",
                    "Disconnected\\nclient connected\\nCLIENT CONNECTED\\n",
                    true,
                    {kStarted, kWaiting, "Disconnected", "client connected", "CLIENT CONNECTED"},
                    "Stop VNC",
                    "waiting for client",
                    1},
        ServerLines{"CarriageReturnKept",
                    "Client Connected\\r\\n",
                    false,
                    {kStarted, kWaiting, "Client Connected\r"},
                    "Stop VNC",
                    "connected",
                    1},
        ServerLines{"NulNeitherEndsNorHides",
                    "a\\000b disconnected\\n",
                    false,
                    {kStarted, kWaiting, kNulLine, kFinished},
                    "Start VNC",
                    "stopped.",
                    1},
        ServerLines{"EmptyLine",
                    "\\n",
                    false,
                    {kStarted, kWaiting, ""},
                    "Stop VNC",
                    "waiting for client",
                    1},
        ServerLines{"ViewersAreNotCounted",
                    "Client Connected\\nClient Connected\\nclient gone: disconnected\\n",
                    false,
                    {kStarted, kWaiting, "Client Connected", "Client Connected",
                     "client gone: disconnected", kFinished},
                    "Start VNC",
                    "stopped.",
                    1}),
    [](const ::testing::TestParamInfo<ServerLines>& param) {
      // The case's name becomes the test's name.
      return std::string(param.param.name);
    });

TEST_F(WindowTest, ServerThatDiesByItselfEndsStopped) {
  WriteServer("echo bye >&2\nexit 3");
  Press(*FForm->btnStartStop);
  ASSERT_TRUE(WaitUntil([&] { return !FForm->Server().Active(); }));
  // The server's own line comes first, then Pipe closed when the pipe ends, then Finished.
  EXPECT_EQ(Log(), (Lines{kStarted, kWaiting, "bye", kPipeClosed, kFinished}));
  EXPECT_EQ(FForm->btnStartStop->Caption(), "Start VNC");
  EXPECT_EQ(FForm->lbStatus->Caption(), "stopped.");
}

TEST_F(WindowTest, RestartUsesTheIdBoxOfThatMoment) {
  // The first run waits for the go file, so the test can change the box before the disconnect.
  // Later runs skip both the wait and the message.
  WriteServer(
      "while [ \"$n\" = 0 ] && [ ! -e \"$dir/go\" ]; do sleep 0.05; done\n"
      "if [ \"$n\" = 0 ]; then echo disconnected >&2; fi\nexec sleep 60");
  FForm->cbAutoRestart->SetChecked(true);
  FForm->editID->SetText("1234");
  Press(*FForm->btnStartStop);
  FForm->editID->SetText("");  // emptied while the server runs
  { std::ofstream go(FDir + "vnc/go"); }
  ASSERT_TRUE(WaitUntil([&] { return ServerStarts() == 2; }));
  EXPECT_EQ(ServerArgs(0).back(), "ID:1234");
  // A restart reads the box at the time it happens and passes its contents as they are: an empty
  // box gives "ID:" and still eleven lines.
  EXPECT_EQ(ServerArgs(1).back(), "ID:");
  EXPECT_EQ(ServerArgs(1).size(), 11u);
}

TEST_F(WindowTest, RestartWithABadIdEndsAsPipeClosedAndStopped) {
  WriteServer(
      "while [ \"$n\" = 0 ] && [ ! -e \"$dir/go\" ]; do sleep 0.05; done\n"
      "if [ \"$n\" = 0 ]; then echo disconnected >&2; fi\nexec sleep 60");
  FForm->cbAutoRestart->SetChecked(true);
  Press(*FForm->btnStartStop);
  FForm->editID->OnKeyPress = nullptr;
  FForm->editID->SetText("1 -x");
  { std::ofstream go(FDir + "vnc/go"); }
  // The log holding only Pipe closed shows that it was cleared for the restart before the refused
  // ID ended it. The window does not start a second time.
  ASSERT_TRUE(WaitUntil([&] { return Log() == Lines{kPipeClosed}; }));
  EXPECT_EQ(FForm->btnStartStop->Caption(), "Start VNC");
  EXPECT_EQ(FForm->lbStatus->Caption(), "stopped.");
  EXPECT_FALSE(FForm->Server().Active());
  EXPECT_EQ(ServerStarts(), 1);
}

TEST_F(WindowTest, FailedRestartEndsAsPipeClosedAndStopped) {
  // The server takes itself away before it reports the disconnection, so
  // the automatic restart cannot find it.
  WriteServer("rm -f \"$0\"\necho disconnected >&2\nexec sleep 60");
  FForm->cbAutoRestart->SetChecked(true);
  Press(*FForm->btnStartStop);
  ASSERT_TRUE(WaitUntil([&] { return Log() == Lines{kPipeClosed}; }));
  EXPECT_EQ(FForm->btnStartStop->Caption(), "Start VNC");
  EXPECT_EQ(FForm->lbStatus->Caption(), "stopped.");
  EXPECT_FALSE(FForm->Server().Active());
  // The failed restart shows no message through the application's exception handling.
  EXPECT_TRUE(FMessages.empty());  // only the read loop saw the failure
}

TEST_F(WindowTest, UnfinishedDisconnectedLineAtStopNeverRestarts) {
  // The text has no line feed, so it stays an unfinished line.
  WriteServer("printf 'viewer disconnected' >&2\ntouch \"$dir/written\"\nexec sleep 60");
  FForm->cbAutoRestart->SetChecked(true);
  Press(*FForm->btnStartStop);
  ASSERT_TRUE(WaitUntil([&] { return FileExists("vnc/written"); }));
  FForm->Timer1Timer(*FForm);  // the bytes are in the pipe: this poll takes them
  // The poll has taken the bytes, but the log shows only lines that have ended.
  ASSERT_EQ(Log(), (Lines{kStarted, kWaiting}));

  Press(*FForm->btnStartStop);
  // Stopping writes out the pending text as a line before Finished. Although it holds
  // "disconnected" and automatic restart is on, no second start follows.
  EXPECT_EQ(Log(), (Lines{kStarted, kWaiting, "viewer disconnected", kFinished}));
  EXPECT_FALSE(FForm->Server().Active());
  EXPECT_EQ(FForm->btnStartStop->Caption(), "Start VNC");
  EXPECT_EQ(FForm->lbStatus->Caption(), "stopped.");
  EXPECT_EQ(ServerStarts(), 1);
}

// --- Closing ----------------------------------------------------------------

TEST_F(WindowTest, ClosingTheWindowStopsTheServerWhileTheLogStillExists) {
  WriteServer("printf 'last words' >&2\ntouch \"$dir/written\"\nexec sleep 60");
  Press(*FForm->btnStartStop);
  ASSERT_TRUE(WaitUntil([&] { return FileExists("vnc/written"); }));
  FForm->Timer1Timer(*FForm);

  // See the log as FormDestroy leaves it, before the components go.
  Lines atDestroy;
  TForm1* form = FForm;
  // The handler runs the window's own FormDestroy and then copies the memo, capturing the log
  // before the components are freed.
  form->OnDestroy = [form, &atDestroy](TObject& sender) {
    form->FormDestroy(sender);
    for (int i = 0; i < form->Memo1->Lines().Count(); ++i) {
      atDestroy.push_back(form->Memo1->Lines()[i]);
    }
  };
  const std::vector<int> pids = ServerPids();
  DestroyWindow();

  // Destruction writes out the unfinished line and Finished.
  EXPECT_EQ(atDestroy, (Lines{kStarted, kWaiting, "last words", kFinished}));
  ASSERT_EQ(pids.size(), 1u);
  // The single server was reaped while the window was destroyed.
  EXPECT_FALSE(IsUncollectedChild(pids[0]));
}

}  // namespace
