// The window's stored description read into a form through the
// application, and what the controls make of it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "Support.h"
#include "WindowForm.h"

namespace {

// Reads the control's own Left, Top, Width and Height rather than the Qt widget's geometry.
QRect Geometry(const TControl& control) {
  return {control.Left(), control.Top(), control.Width(), control.Height()};
}

// Each test gets a fresh TForm1 from Application->CreateForm. As the only form alive it becomes
// the main form, and TearDown frees it again.
class Window : public testing::Test {
 protected:
  void SetUp() override {
    Application->CreateForm(Form);
    // ASSERT in SetUp keeps the test body from running with a null Form.
    ASSERT_NE(Form, nullptr);
  }
  void TearDown() override {
    // The hooks may capture the finished test's locals.
    TForm1::CreateHook = nullptr;
    // Both hooks are cleared before the form is freed, because freeing runs FormDestroy, and a
    // hook still set would then touch locals of a test that has already returned.
    TForm1::DestroyHook = nullptr;
    TComponentDeleter()(Form);
  }
  TForm1* Form = nullptr;
};

TEST_F(Window, CreateFormReadsTheDescriptionThenRunsOnCreate) {
  EXPECT_EQ(Form->Owner(), static_cast<TComponent*>(Application));
  EXPECT_EQ(Application->MainForm(), Form);
  // 219 and 64 show that the whole description was read before OnCreate ran. The ten components
  // are the ten published fields.
  EXPECT_EQ(Form->HeightAtCreate, 219);
  EXPECT_EQ(Form->PanelHeightAtCreate, 64);
  EXPECT_EQ(Form->ComponentCount(), 10);
  EXPECT_EQ(Form->Caption(), "Korvalen Remote Help");
  EXPECT_EQ(Form->Handle()->windowTitle(), "Korvalen Remote Help");
  EXPECT_FALSE(Form->Handle()->windowIcon().isNull());
  EXPECT_EQ(Form->HorzScrollBarPage(), 453);
  EXPECT_EQ(Form->VertScrollBarPage(), 218);
  EXPECT_EQ(Form->ActiveControl(), Form->Memo1);
  EXPECT_EQ(Form->Left(), 310);
  EXPECT_EQ(Form->Top(), 228);
}

TEST_F(Window, TheInitialStateIsTheStoredOne) {
  // An empty log still holds one empty line.
  EXPECT_EQ(Form->Memo1->Lines().Count(), 1);
  EXPECT_EQ(Form->Memo1->Lines()[0], "");
  EXPECT_TRUE(Form->Memo1->ReadOnly());
  EXPECT_EQ(Form->Memo1->Alignment(), TAlignment::taCenter);
  EXPECT_EQ(Form->Memo1->ScrollBars(), TScrollStyle::ssAutoVertical);
  EXPECT_EQ(Form->btnStartStop->Caption(), "Start VNC");
  EXPECT_TRUE(Form->btnStartStop->Default());
  EXPECT_EQ(Form->btnStartStop->InnerBorder(), 4);
  EXPECT_EQ(Form->lbStatus->Caption(), "");
  EXPECT_EQ(Form->Label1->Caption(), "ID");
  EXPECT_FALSE(Form->Label1->ParentColor());
  EXPECT_FALSE(Form->cbLogging->Checked());
  EXPECT_FALSE(Form->cbAutoRestart->Checked());
  EXPECT_EQ(Form->editID->MaxLength(), 4);
  EXPECT_EQ(Form->editID->CharCase(), TEditCharCase::ecUppercase);
  // Only the length and the digits are checked, not the value itself.
  std::string id = Form->editID->Text();
  EXPECT_EQ(id.size(), 4u);
  EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_TRUE(Form->Timer1->Enabled());
  EXPECT_EQ(Form->Timer1->Interval(), 100);
}

TEST_F(Window, TheLogHasItsPlaceAtTheFullHeightAndNoneAtThePanels) {
  EXPECT_EQ(Geometry(*Form), QRect(310, 228, 454, 219));
  EXPECT_EQ(Geometry(*Form->Panel1), QRect(0, 0, 454, 64));
  EXPECT_EQ(Geometry(*Form->Memo1), QRect(0, 64, 454, 155));
  // The log fills what the panel leaves: 219 - 64 = 155. With the form cut to the panel's 64 the
  // log gets 0, and restoring 219 gives it back its 155.
  Form->SetHeight(Form->Panel1->Height());
  EXPECT_EQ(Form->Height(), 64);
  EXPECT_EQ(Form->Memo1->Height(), 0);
  Form->SetHeight(219);
  EXPECT_EQ(Geometry(*Form->Memo1), QRect(0, 64, 454, 155));
  EXPECT_EQ(Geometry(*Form->btnStartStop), QRect(96, 10, 96, 28));
  EXPECT_EQ(Geometry(*Form->cbAutoRestart), QRect(184, 40, 139, 20));
}

// Tries each caption a control may show, including texts other than the stored one. It checks both
// the widget's size hint and the plain text advance against the control's size.
TEST_F(Window, EveryStoredCaptionFitsItsControlAtTheDefaultFont) {
  QFontInfo font(QApplication::font());
  EXPECT_EQ(font.family(), "DejaVu Sans");
  EXPECT_EQ(font.pixelSize(), 10);
  struct TFit {
    TControl* Control;
    std::vector<std::string> Captions;
  };
  const std::vector<TFit> fits = {
      {Form->btnStartStop, {"Start VNC", "Stop VNC"}},
      {Form->cbLogging, {"Show Log"}},
      {Form->cbAutoRestart, {"Restart automatically"}},
      {Form->Label1, {"ID"}},
      {Form->lbStatus, {"waiting for client", "connected", "stopped."}},
  };
  for (const TFit& fit : fits) {
    for (const std::string& caption : fit.Captions) {
      SCOPED_TRACE(caption);
      QWidget* widget = fit.Control->Handle();
      if (auto* label = dynamic_cast<TLabel*>(fit.Control)) {
        label->SetCaption(caption);
      } else if (auto* button = dynamic_cast<TButton*>(fit.Control)) {
        button->SetCaption(caption);
      } else {
        // A control that is none of the three kinds makes this reference cast throw std::bad_cast.
        dynamic_cast<TCheckBox&>(*fit.Control).SetCaption(caption);
      }
      // The size hint holds the whole caption (and a box's indicator).
      QSize needed = widget->sizeHint();
      EXPECT_LE(needed.width(), fit.Control->Width());
      EXPECT_LE(needed.height(), fit.Control->Height());
      EXPECT_LE(widget->fontMetrics().horizontalAdvance(QString::fromStdString(caption)),
                fit.Control->Width());
    }
  }
}

// Walks Qt's focus chain from the log and keeps only widgets of this window that take tab focus.
// The walk ends when it comes back to the start or after 20 entries, so a chain that never closes
// cannot loop forever.
TEST_F(Window, TabbingFollowsTheStoredOrderAndSkipsLabelsAndThePicture) {
  std::vector<QWidget*> chain;
  QWidget* start = Form->Memo1->Handle();
  QWidget* widget = start;
  do {
    if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->window() == Form->Handle()) {
      chain.push_back(widget);
    }
    widget = widget->nextInFocusChain();
  } while (widget != start && chain.size() < 20);
  std::vector<QWidget*> expected = {Form->Memo1->Handle(), Form->editID->Handle(),
                                    Form->btnStartStop->Handle(), Form->cbLogging->Handle(),
                                    Form->cbAutoRestart->Handle()};
  EXPECT_EQ(chain, expected);
  // Labels, the picture and the panel must have NoFocus, so they never enter the chain.
  for (TControl* passive :
       std::initializer_list<TControl*>{Form->Label1, Form->lbStatus, Form->Image1, Form->Panel1}) {
    EXPECT_EQ(passive->Handle()->focusPolicy(), Qt::NoFocus);
  }
}

TEST_F(Window, TheLogHasTheFocusWhenTheWindowIsFirstShown) {
  Form->Show();
  EXPECT_EQ(Form->Handle()->focusWidget(), Form->Memo1->Handle());
}

TEST_F(Window, ThePictureKeepsItsSizeAndIsCutByItsControl) {
  EXPECT_EQ(Form->Image1->PictureWidth(), 220);
  EXPECT_EQ(Form->Image1->PictureHeight(), 26);
  // The picture is 26 high in a control 25 high, so its bottom row is cut off, while its 220 width
  // fits in 224.
  EXPECT_EQ(Geometry(*Form->Image1), QRect(216, 8, 224, 25));
}

TEST_F(Window, HandlersBoundByTheDescriptionRunFromTheirEvents) {
  Form->Show();
  // Return in the edit presses the default button, btnStartStop, which makes Clicks 1.
  QTest::keyClick(Form->editID->Handle(), Qt::Key_Return);
  EXPECT_EQ(Form->Clicks, 1);
  QTest::mouseClick(Form->cbLogging->Handle(), Qt::LeftButton);
  EXPECT_EQ(Form->Changes, 1);
  EXPECT_TRUE(Form->cbLogging->Checked());
  // Cleared first: the stored text already holds four digits, and MaxLength 4 would refuse more.
  // The key filter then drops 'a' and 'b' from "9a8b76".
  Form->editID->SetText("");
  QTest::keyClicks(Form->editID->Handle(), "9a8b76");
  EXPECT_EQ(Form->editID->Text(), "9876");
}

TEST_F(Window, TheStoredDefaultButtonIsDrawnAsTheDefaultButton) {
  Form->Show();
  EXPECT_TRUE(DrawnButtonFeatures(*Form->btnStartStop->Handle())
                  .testFlag(QStyleOptionButton::DefaultButton));
  // The log keeps the focus it is given at the first show.
  EXPECT_EQ(Form->Handle()->focusWidget(), Form->Memo1->Handle());
}

// The timer is enabled at 100 ms, yet nothing ticks until WaitFor processes events.
TEST_F(Window, TheTimerTicksOnlyOnceTheEventLoopRuns) {
  EXPECT_EQ(Form->Ticks, 0);
  EXPECT_TRUE(WaitFor([&] { return Form->Ticks >= 2; }));
}

TEST_F(Window, RunShowsTheMainFormAndReturnsWhenItIsClosed) {
  bool shownInLoop = false;
  // A 0 ms single shot fires only inside Run's event loop, so it sees the form that Run showed and
  // then closes it.
  QTimer::singleShot(0, [&] {
    shownInLoop = Form->Visible();
    Form->Close();
  });
  int destroyed = 0;
  TForm1::DestroyHook = [&](TForm1&) { ++destroyed; };
  // Should the close not end the loop, the test fails instead of hanging.
  bool deadlinePassed = false;
  // Because the deadline timer is parented to this local object, it is cancelled when the test
  // ends before 20 s have passed, and cannot fire later against dead references.
  QObject deadline;  // takes the pending timer with it when the test ends
  QTimer::singleShot(20000, &deadline, [&] {
    deadlinePassed = true;
    Application->Terminate();
  });
  Application->Run();
  EXPECT_FALSE(deadlinePassed);
  EXPECT_TRUE(shownInLoop);
  EXPECT_FALSE(Form->Visible());
  // FormDestroy did not run, so Close only hid the form.
  EXPECT_EQ(destroyed, 0);  // closed, not freed
  EXPECT_EQ(Form->Memo1->Lines().Count(), 1);
}

TEST_F(Window, OnlyTheFirstFormIsTheMainForm) {
  TForm1* second = nullptr;
  Application->CreateForm(second);
  EXPECT_EQ(Application->MainForm(), Form);
  TComponentDeleter()(second);
  EXPECT_EQ(Application->MainForm(), Form);
}

// A plain TEST has no fixture form. CreateForm raises before any form is kept: the pointer stays
// null and the Application owns no more components than before.
TEST(CreateForm, FailsForAClassWithoutADescription) {
  int before = Application->ComponentCount();
  TNoDescriptionForm* form = nullptr;
  try {
    Application->CreateForm(form);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "Form resource TNoDescriptionForm not found");
  }
  EXPECT_EQ(form, nullptr);
  EXPECT_EQ(Application->ComponentCount(), before);
}

TEST(CreateForm, AnExceptionFromOnCreatePassesOutAndTheFormIsFreed) {
  int before = Application->ComponentCount();
  // A throw inside FormCreate leaves CreateForm. The count is back afterwards, and MainForm is
  // null, so the freed form is not left as the main form.
  TForm1::CreateHook = [](TForm1&) { throw Exception("create failed"); };
  TForm1* form = nullptr;
  try {
    Application->CreateForm(form);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "create failed");
  }
  // Cleared by hand, because a plain TEST has no TearDown.
  TForm1::CreateHook = nullptr;
  EXPECT_EQ(form, nullptr);
  EXPECT_EQ(Application->ComponentCount(), before);
  EXPECT_EQ(Application->MainForm(), nullptr);
}

}  // namespace
