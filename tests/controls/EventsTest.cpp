// Handlers called from Qt: clicks, the default button, check-box changes,
// timer ticks, and what happens to an exception that leaves one.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "Button.h"
#include "CheckBox.h"
#include "Dispatch.h"
#include "Edit.h"
#include "Form.h"
#include "Memo.h"
#include "Panel.h"
#include "Support.h"
#include "Timer.h"

namespace {

// A form shaped like the window: a memo, a panel with an edit box, a
// default button, a second button and a check box.
struct TWindow {
  // Every control is owned by the form and freed with it when this pointer goes.
  TComponentPtr<TForm> Form{new TForm(nullptr)};
  TMemo* Memo = new TMemo(Form.get());
  TPanel* Panel = new TPanel(Form.get());
  TEdit* Edit = new TEdit(Form.get());
  TButton* Default = new TButton(Form.get());
  TButton* Other = new TButton(Form.get());
  TCheckBox* Check = new TCheckBox(Form.get());
  int DefaultClicks = 0;
  int OtherClicks = 0;

  // The panel is aligned to the top, 64 pixels high, and the memo fills the rest. The edit, both
  // buttons and the check box sit inside the panel.
  TWindow() {
    Form->SetBounds(100, 100, 454, 219);
    Memo->SetParent(Form.get());
    Memo->SetAlign(TAlign::alClient);
    Memo->SetReadOnly(true);
    Panel->SetParent(Form.get());
    Panel->SetHeight(64);
    Panel->SetAlign(TAlign::alTop);
    for (TControl* control : std::initializer_list<TControl*>{Edit, Default, Other, Check}) {
      control->SetParent(Panel);
    }
    Edit->SetBounds(40, 16, 40, 16);
    Default->SetBounds(96, 10, 96, 28);
    Other->SetBounds(200, 10, 60, 28);
    Check->SetBounds(352, 40, 80, 20);
    Check->SetCaption("Show Log");
    // Set through the property by name, this makes the button the form's default, the one Return
    // presses.
    SetProp(*Default, "Default", BoolValueOf(true));
    SetProp(*Default, "OnClick", MethodValueOf(TNotifyEvent([this](TObject& sender) {
      EXPECT_EQ(&sender, Default);
      ++DefaultClicks;
    })));
    // Other's OnClick is assigned directly rather than through SetProp, so both ways of setting a
    // handler are in use.
    Other->OnClick = [this](TObject&) { ++OtherClicks; };
    Form->Show();
  }
};

// A real mouse click on the handle and Click() both run OnClick, and the default button is never
// pressed.
TEST(Buttons, AMouseClickAndClickRunOnClick) {
  TWindow window;
  QTest::mouseClick(window.Other->Handle(), Qt::LeftButton);
  EXPECT_EQ(window.OtherClicks, 1);
  window.Other->Click();
  EXPECT_EQ(window.OtherClicks, 2);
  EXPECT_EQ(window.DefaultClicks, 0);
}

// Return and keypad Enter each press the default button from every control, including another
// button with focus, and Other's OnClick never runs.
TEST(Buttons, ReturnPressesTheDefaultButtonFromAnywhereInTheForm) {
  TWindow window;
  const std::vector<std::pair<const char*, TControl*>> places = {{"edit", window.Edit},
                                                                 {"memo", window.Memo},
                                                                 {"check box", window.Check},
                                                                 {"other button", window.Other}};
  int expected = 0;
  for (const auto& [name, control] : places) {
    SCOPED_TRACE(name);
    QTest::keyClick(control->Handle(), Qt::Key_Return);
    EXPECT_EQ(window.DefaultClicks, ++expected);
    QTest::keyClick(control->Handle(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(window.DefaultClicks, ++expected);
  }
  EXPECT_EQ(window.OtherClicks, 0);
}

TEST(Buttons, ReturnDoesNothingWithoutADefaultButton) {
  TWindow window;
  // Clearing Default on the only default button leaves the form with no DefaultButton.
  window.Default->SetDefault(false);
  QTest::keyClick(window.Edit->Handle(), Qt::Key_Return);
  EXPECT_EQ(window.DefaultClicks, 0);
  EXPECT_EQ(window.Form->DefaultButton(), nullptr);
}

// Return reaches the edit's OnKeyPress first, and zeroing the key there stops it from going on to
// the default button.
TEST(Buttons, AnEditFilterThatDropsReturnKeepsItFromTheDefaultButton) {
  TWindow window;
  window.Edit->OnKeyPress = [](TObject&, char& key) {
    if (key == '\r') {
      key = 0;
    }
  };
  QTest::keyClick(window.Edit->Handle(), Qt::Key_Return);
  EXPECT_EQ(window.DefaultClicks, 0);
}

// A \r inside a multi-character key event neither presses the button nor becomes text; only the 1
// is taken.
TEST(Buttons, AReturnInsideSeveralCharactersOfOneKeyPressesNothing) {
  TWindow window;
  window.Edit->Handle()->setFocus();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("1\r"));
  QApplication::sendEvent(window.Edit->Handle(), &press);
  EXPECT_EQ(window.DefaultClicks, 0);
  EXPECT_EQ(window.Edit->Text(), "1");
  // Return alone still goes on to the default button.
  QTest::keyClick(window.Edit->Handle(), Qt::Key_Return);
  EXPECT_EQ(window.DefaultClicks, 1);
}

// The mark stays on the stored default button even after Other takes the focus, and it goes away
// when SetDefault(false) is called.
TEST(Buttons, TheDefaultButtonIsDrawnAsOneAndNoOtherIs) {
  TWindow window;
  QStyleOptionButton::ButtonFeatures drawn = DrawnButtonFeatures(*window.Default->Handle());
  EXPECT_TRUE(drawn.testFlag(QStyleOptionButton::DefaultButton));
  // No auto-default: Qt would hand the mark on to whichever button has the
  // focus, while Return presses the stored default button wherever it is.
  EXPECT_FALSE(drawn.testFlag(QStyleOptionButton::AutoDefaultButton));
  EXPECT_FALSE(
      DrawnButtonFeatures(*window.Other->Handle()).testFlag(QStyleOptionButton::DefaultButton));
  window.Other->Handle()->setFocus();
  EXPECT_TRUE(
      DrawnButtonFeatures(*window.Default->Handle()).testFlag(QStyleOptionButton::DefaultButton));
  EXPECT_FALSE(
      DrawnButtonFeatures(*window.Other->Handle()).testFlag(QStyleOptionButton::DefaultButton));
  window.Default->SetDefault(false);
  EXPECT_FALSE(
      DrawnButtonFeatures(*window.Default->Handle()).testFlag(QStyleOptionButton::DefaultButton));
}

TEST(Buttons, TheDefaultMarkShowsOnScreen) {
  TWindow window;
  // Same size and same caption, so the two grabs differ only by the default mark. After
  // SetDefault(false), the default's image equals the plain one.
  window.Other->SetBounds(200, 10, 96, 28);
  window.Default->SetCaption("Start VNC");
  window.Other->SetCaption("Start VNC");
  QImage marked = window.Default->Handle()->grab().toImage();
  QImage plain = window.Other->Handle()->grab().toImage();
  ASSERT_EQ(marked.size(), plain.size());
  EXPECT_NE(marked, plain);
  window.Default->SetDefault(false);
  EXPECT_EQ(window.Default->Handle()->grab().toImage(), plain);
}

// With the focus on the default button itself, Return presses it exactly once. Modified Returns,
// from here or from the edit, press nothing, and neither does Return once the button is disabled.
TEST(Buttons, ReturnOnTheFocusedDefaultButtonTakesTheFormsRoad) {
  TWindow window;
  window.Default->Handle()->setFocus();
  QTest::keyClick(window.Default->Handle(), Qt::Key_Return);
  EXPECT_EQ(window.DefaultClicks, 1);
  // The form presses it for a plain Return only, as from every other place.
  QTest::keyClick(window.Default->Handle(), Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClick(window.Default->Handle(), Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClick(window.Edit->Handle(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(window.DefaultClicks, 1);
  // A disabled default button is pressed by nothing.
  window.Default->Handle()->setEnabled(false);
  QTest::keyClick(window.Edit->Handle(), Qt::Key_Return);
  EXPECT_EQ(window.DefaultClicks, 1);
}

// A mouse click and Space each toggle the box and fire OnChange. SetChecked fires only on a real
// change, so the repeated true adds nothing, for four events in all.
TEST(CheckBoxes, OnChangeFollowsEachChangeWithTheNewState) {
  TWindow window;
  std::vector<bool> seen;
  SetProp(*window.Check, "OnChange", MethodValueOf(TNotifyEvent([&](TObject& sender) {
    EXPECT_EQ(&sender, window.Check);
    seen.push_back(window.Check->Checked());
  })));
  EXPECT_FALSE(window.Check->Checked());
  QTest::mouseClick(window.Check->Handle(), Qt::LeftButton);
  QTest::keyClick(window.Check->Handle(), Qt::Key_Space);
  window.Check->SetChecked(true);
  window.Check->SetChecked(true);  // no change, no event
  window.Check->SetChecked(false);
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
}

// The click is made from inside the running loop by a zero-delay timer. The handler's exception
// reaches the captured hook, and the loop still runs the 20 ms timer; the 10 s timer only ends a
// loop that hangs. HandlerRunning is false afterwards.
TEST(Exceptions, OneFromAHandlerReachesTheHookAndTheLoopGoesOn) {
  TCapturedExceptions captured;
  TWindow window;
  window.Other->OnClick = [](TObject&) { throw Exception("Executable not found: x"); };
  bool later = false;
  QEventLoop loop;
  QTimer::singleShot(0, window.Other->Handle(),
                     [&] { QTest::mouseClick(window.Other->Handle(), Qt::LeftButton); });
  QTimer::singleShot(20, &loop, [&] {
    later = true;
    loop.quit();
  });
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_TRUE(later);
  EXPECT_EQ(captured.Messages, std::vector<std::string>{"Executable not found: x"});
  EXPECT_FALSE(HandlerRunning());
}

// Without TCapturedExceptions the exception, here a std::runtime_error rather than an Exception,
// goes to a modal message box. The poll timer keeps firing inside the box's own loop, reads the
// box's text and accepts it.
TEST(Exceptions, WithoutAHookAMessageBoxShowsTheMessage) {
  TWindow window;
  window.Other->OnClick = [](TObject&) { throw std::runtime_error("plain failure"); };
  QString shown;
  // The box runs its own loop; close it from there once it is up.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->accept();
    }
  });
  poll.start(10);
  window.Other->Handle()->setFocus();
  // click() is synchronous, so shown is already set when it returns.
  static_cast<QPushButton*>(window.Other->Handle())->click();
  EXPECT_EQ(shown, "plain failure");
}

// The 50 ms busy wait processes no events, so although 10 ms intervals have passed, no tick
// arrives. Ticks come once WaitFor runs, and after SetEnabled(false) none arrive during the
// following 50 ms.
TEST(Timers, TickOnlyThroughTheEventLoop) {
  TComponentPtr<TTimer> timer(new TTimer(nullptr));
  int ticks = 0;
  SetProp(*timer, "Interval", IntValueOf(10));
  SetProp(*timer, "OnTimer", MethodValueOf(TNotifyEvent([&](TObject& sender) {
    EXPECT_EQ(&sender, timer.get());
    ++ticks;
  })));
  SetProp(*timer, "Enabled", BoolValueOf(true));
  QElapsedTimer busy;
  busy.start();
  while (busy.elapsed() < 50) {
  }
  EXPECT_EQ(ticks, 0);  // no event loop ran
  EXPECT_TRUE(WaitFor([&] { return ticks >= 3; }));
  timer->SetEnabled(false);
  int stopped = ticks;
  QTest::qWait(50);
  EXPECT_EQ(ticks, stopped);
}

// The 5 ms timer does not tick while the click handler spins a nested 100 ms loop, nor while the
// exception hook waits 50 ms. Ticking resumes afterwards.
TEST(Timers, NeverTickWhileAnotherHandlerRunsEvenInANestedLoop) {
  TCapturedExceptions captured;
  TWindow window;
  auto* timer = new TTimer(window.Form.get());
  timer->SetInterval(5);
  int ticks = 0;
  int ticksInsideHandler = 0;
  bool inHandler = false;
  timer->OnTimer = [&](TObject&) {
    ++ticks;
    if (inHandler) {
      ++ticksInsideHandler;
    }
  };
  window.Other->OnClick = [&](TObject&) {
    inHandler = true;
    // A handler that spins a nested loop (as a message box does).
    QEventLoop nested;
    QTimer::singleShot(100, &nested, &QEventLoop::quit);
    nested.exec();
    inHandler = false;
    throw Exception("after the nested loop");
  };
  // The hook, too, runs inside the handling: no tick while it shows.
  Application->OnShowException = [&](const std::string&) {
    inHandler = true;
    QTest::qWait(50);
    inHandler = false;
  };
  // click() runs the handler and then the hook before it returns, so ticksInsideHandler can be
  // checked straight away.
  static_cast<QPushButton*>(window.Other->Handle())->click();
  EXPECT_EQ(ticksInsideHandler, 0);
  EXPECT_TRUE(WaitFor([&] { return ticks >= 2; }));
  EXPECT_EQ(ticksInsideHandler, 0);
}

// The timer belongs to a form that is freed at the end of the block, and no tick arrives in the 30
// ms after that.
TEST(Timers, NoTickAfterTheTimerIsFreed) {
  int ticks = 0;
  {
    TComponentPtr<TForm> form(new TForm(nullptr));
    auto* timer = new TTimer(form.get());
    timer->SetInterval(1);
    timer->OnTimer = [&](TObject&) { ++ticks; };
    EXPECT_TRUE(WaitFor([&] { return ticks >= 1; }));
  }
  int atFree = ticks;
  QTest::qWait(30);
  EXPECT_EQ(ticks, atFree);
}

}  // namespace
