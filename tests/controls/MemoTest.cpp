// The memo as a log: its lines, byte for byte, and how it shows them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "Form.h"
#include "Memo.h"
#include "Support.h"

namespace {

// static_cast assumes the memo's handle is a QPlainTextEdit and does not check it.
QPlainTextEdit& Widget(TMemo& memo) {
  return *static_cast<QPlainTextEdit*>(memo.Handle());
}

// Reads the memo's stored list through Count and operator[], not the text shown on screen.
std::vector<std::string> Lines(const TMemo& memo) {
  std::vector<std::string> lines;
  for (int i = 0; i < memo.Lines().Count(); ++i) {
    lines.push_back(memo.Lines()[i]);
  }
  return lines;
}

// A form of the given client size that one memo fills.
struct TMemoForm {
  TComponentPtr<TForm> Form{new TForm(nullptr)};
  TMemo* Memo = new TMemo(Form.get());

  // The memo is parented before the bounds and the alignment are set, so alClient fills the whole
  // width x height client area.
  TMemoForm(int width, int height) {
    Memo->SetParent(Form.get());
    Form->SetBounds(0, 0, width, height);
    Memo->SetAlign(TAlign::alClient);
  }
};

// A new memo holds one empty line, and Add appends after it.
TEST(MemoLines, StartWithOneEmptyLineAndAppendAfterIt) {
  TComponentPtr<TMemo> memo(new TMemo(nullptr));
  EXPECT_EQ(Lines(*memo), std::vector<std::string>{""});
  memo->Lines().Add("first");
  EXPECT_EQ(Lines(*memo), (std::vector<std::string>{"", "first"}));
  // The screen follows at the next turn of the event loop.
  EXPECT_TRUE(WaitFor([&] { return Widget(*memo).document()->blockCount() == 2; }));
  EXPECT_EQ(Widget(*memo).document()->lastBlock().text(), "first");
}

// UpdateDisplay brings the widget up to date at once, so these document checks need no waiting;
// after Clear there are 0 lines and an empty document, not one empty line.
TEST(MemoLines, ClearLeavesNoLineAndTheNextAddIsTheOnlyOne) {
  TComponentPtr<TMemo> memo(new TMemo(nullptr));
  memo->Lines().Add("old");
  memo->UpdateDisplay();
  memo->Lines().Clear();
  EXPECT_EQ(memo->Lines().Count(), 0);
  EXPECT_TRUE(Widget(*memo).document()->isEmpty());
  memo->Lines().Add("Process started.");
  memo->Lines().Add("Waiting for VNC client to connect.");
  memo->UpdateDisplay();
  EXPECT_EQ(Lines(*memo),
            (std::vector<std::string>{"Process started.", "Waiting for VNC client to connect."}));
  EXPECT_EQ(Widget(*memo).document()->blockCount(), 2);
  EXPECT_EQ(Widget(*memo).document()->firstBlock().text(), "Process started.");
}

// Stored lines keep embedded NUL, CR, LF, tab and invalid UTF-8 bytes, so the first line stays 3
// bytes long. The screen must still show exactly one block for each of the 6 lines, so the LF
// inside "two\nparts" must not split its block.
TEST(MemoLines, KeepEveryByteAndShowEachLineOnOneLine) {
  TComponentPtr<TMemo> memo(new TMemo(nullptr));
  memo->Lines().Clear();
  const std::vector<std::string> lines = {
      std::string("a\0b", 3), "carriage\r", "\xff\xfe raw", "tab\there", "two\nparts", ""};
  for (const std::string& line : lines) {
    memo->Lines().Add(line);
  }
  EXPECT_EQ(Lines(*memo), lines);
  EXPECT_EQ(memo->Lines().Strings(0).size(), 3u);
  memo->UpdateDisplay();
  // One block per line: no byte splits a line on screen.
  EXPECT_EQ(Widget(*memo).document()->blockCount(), static_cast<int>(lines.size()));
  // With six lines, index 6 is one past the end and -1 is before the start; both must throw.
  EXPECT_THROW(memo->Lines().Strings(6), Exception);
  EXPECT_THROW(memo->Lines()[-1], Exception);
}

// Setting Lines.Strings through the property table replaces the starting empty line, which leaves
// exactly two lines.
TEST(MemoLines, TheStoredListReplacesTheLines) {
  TComponentPtr<TMemo> memo(new TMemo(nullptr));
  SetProp(*memo, "Lines.Strings", StringsValueOf({"x", "y"}));
  EXPECT_EQ(Lines(*memo), (std::vector<std::string>{"x", "y"}));
  memo->UpdateDisplay();
  EXPECT_EQ(Widget(*memo).document()->blockCount(), 2);
}

// How an assistive technology edits a text box: Qt's AT-SPI bridge maps
// EditableText.SetTextContents to a replace of the whole text, InsertText
// and DeleteText to the calls of the same names.
struct TAccessibleMemoEdit {
  // Used in SCOPED_TRACE, so a failure names its edit.
  const char* Name;
  // Makes one edit through the text box's accessible interface.
  void (*Apply)(QAccessibleInterface& box);
};

// Entry 0, the whole-text replace, is used again by the editable-memo test.
const TAccessibleMemoEdit kAccessibleMemoEdits[] = {
    {"SetTextContents",
     [](QAccessibleInterface& box) {
       // Replacing from 0 to characterCount covers the whole text, which is what SetTextContents
       // becomes.
       box.editableTextInterface()->replaceText(0, box.textInterface()->characterCount(),
                                                QStringLiteral("1 -x"));
     }},
    {"InsertText",
     [](QAccessibleInterface& box) {
       box.editableTextInterface()->insertText(0, QStringLiteral("forged\n"));
     }},
    {"DeleteText",
     [](QAccessibleInterface& box) { box.editableTextInterface()->deleteText(0, 3); }},
    {"ReplaceText",
     [](QAccessibleInterface& box) {
       // Replaces the characters from position 2 up to position 4 with "x".
       box.editableTextInterface()->replaceText(2, 4, QStringLiteral("x"));
     }},
};

// The whole text as the accessibility layer reports it, from 0 to characterCount.
std::string AccessibleText(QAccessibleInterface& box) {
  return box.textInterface()->text(0, box.textInterface()->characterCount()).toStdString();
}

// The widget's plain text, with its lines joined by '\n'.
std::string Shown(TMemo& memo) {
  return Widget(memo).toPlainText().toStdString();
}

// Each edit gets a fresh form, so one edit's outcome cannot carry into the next. After the edit,
// the accessible text, the shown text and the stored lines must all be unchanged, and Add must
// still append: read-only refuses outside edits but not the memo's own lines.
TEST(MemoReadOnly, RefusesEveryAccessibleEditAndStillTakesLines) {
  for (const TAccessibleMemoEdit& edit : kAccessibleMemoEdits) {
    SCOPED_TRACE(edit.Name);
    TMemoForm shown(300, 100);
    TMemo* memo = shown.Memo;
    SetProp(*memo, "ReadOnly", BoolValueOf(true));
    SetProp(*memo, "Lines.Strings", StringsValueOf({"Process started.", "Waiting"}));
    shown.Form->Show();
    memo->UpdateDisplay();
    // The interface Qt hands to assistive tools; the ASSERTs stop the case if it lacks the text or
    // editable-text parts.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(&Widget(*memo));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->editableTextInterface(), nullptr);
    ASSERT_NE(box->textInterface(), nullptr);
    const std::string before = AccessibleText(*box);
    ASSERT_EQ(Shown(*memo), "Process started.\nWaiting");

    edit.Apply(*box);
    EXPECT_EQ(AccessibleText(*box), before);
    EXPECT_EQ(Shown(*memo), "Process started.\nWaiting");
    EXPECT_EQ(Lines(*memo), (std::vector<std::string>{"Process started.", "Waiting"}));

    // The log goes on as before.
    memo->Lines().Add("Client Connected");
    memo->UpdateDisplay();
    EXPECT_EQ(Shown(*memo), "Process started.\nWaiting\nClient Connected");
  }
}

TEST(MemoReadOnly, AnEditableMemoTakesAccessibleEdits) {
  // The refusal is the read-only setting's: the same edit goes through an
  // editable box.
  TMemoForm shown(300, 100);
  TMemo* memo = shown.Memo;
  SetProp(*memo, "ReadOnly", BoolValueOf(false));
  SetProp(*memo, "Lines.Strings", StringsValueOf({"abc"}));
  shown.Form->Show();
  memo->UpdateDisplay();
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(&Widget(*memo));
  ASSERT_NE(box, nullptr);
  // Entry 0 replaces the whole text with "1 -x".
  kAccessibleMemoEdits[0].Apply(*box);
  EXPECT_EQ(Shown(*memo), "1 -x");
}

// Columns that hold dark (text) pixels.
std::pair<int, int> InkColumns(const QImage& image) {
  // first starts past the last column and last starts before the first, so an image without ink
  // gives first > last, which the caller's ASSERT_LT catches.
  int first = image.width();
  int last = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // A pixel with grey value below 128 counts as ink.
      if (qGray(image.pixel(x, y)) < 128) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
  }
  return {first, last};
}

// With two centred lines of different lengths, the point halfway between the leftmost and
// rightmost ink columns must lie near the middle of the box.
TEST(MemoDisplay, CentredLinesSitInTheMiddleOfTheBox) {
  TMemoForm shown(400, 100);
  TForm* form = shown.Form.get();
  TMemo* memo = shown.Memo;
  SetProp(*memo, "Alignment", EnumValueOf("taCenter"));
  SetProp(*memo, "ReadOnly", BoolValueOf(true));
  memo->Lines().Clear();
  memo->Lines().Add("XXXX");
  memo->Lines().Add("XX");
  form->Show();
  QCoreApplication::processEvents();
  QImage image = memo->Handle()->grab().toImage();
  // 10 px at each side are left out of the search.
  auto [first, last] = InkColumns(image.copy(10, 0, image.width() - 20, image.height()));
  ASSERT_LT(first, last);
  // Adding 10 turns a column of the cut image back into a column of the box; for example, in a 400
  // px box, ink from 150 to 230 gives 10 + 190 = 200 = 400 / 2.
  int middle = 10 + (first + last) / 2;
  EXPECT_NEAR(middle, image.width() / 2, 6);
  EXPECT_TRUE(memo->ReadOnly());
}

// With ssAutoVertical the vertical bar stays hidden while the text fits and appears once 51 more
// lines are added; the 500-character line wraps, so there is no horizontal bar and its policy is
// always off.
TEST(MemoDisplay, AutoVerticalShowsAVerticalBarOnlyWhenTheLinesDoNotFit) {
  TMemoForm shown(300, 120);
  TForm* form = shown.Form.get();
  TMemo* memo = shown.Memo;
  SetProp(*memo, "ScrollBars", EnumValueOf("ssAutoVertical"));
  form->Show();
  QPlainTextEdit& edit = Widget(*memo);
  EXPECT_TRUE(WaitFor([&] { return edit.isVisible(); }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(edit.verticalScrollBar()->isVisible());
  memo->Lines().Add(std::string(500, 'w'));  // long: wraps, no horizontal bar
  for (int i = 0; i < 50; ++i) {
    memo->Lines().Add("line " + std::to_string(i));
  }
  EXPECT_TRUE(WaitFor([&] { return edit.verticalScrollBar()->isVisible(); }));
  EXPECT_FALSE(edit.horizontalScrollBar()->isVisible());
  EXPECT_EQ(edit.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// What the person does with the log's scroll bar before new lines arrive.
enum class TReader { Stays, ScrollsUp, ScrollsUpAfterTheAdd, ScrollsBackDownAfterTheAdd };

struct TFollowCase {
  const char* Name;
  // Lines shown before the reader acts.
  int LinesBefore;  // shown before the person acts
  TReader Reader;
  std::vector<std::string> Added;  // appended in one go; the last is the newest
  // Whether the view must end at the newest line after the update.
  bool Follows;
};

// Cases print as their names, which keeps the test names readable.
void PrintTo(const TFollowCase& c, std::ostream* os) {
  *os << c.Name;
}

// Runs once for each TFollowCase listed below.
class MemoFollows : public testing::TestWithParam<TFollowCase> {};

// Whether the very end of the log, the bottom of its last line, is in view.
bool EndInView(QPlainTextEdit& edit) {
  // A cursor at the document's end; cursorRect gives its rectangle in viewport coordinates, and
  // the end counts as in view only if that rectangle lies fully between 0 and the viewport height.
  QTextCursor end(edit.document());
  end.movePosition(QTextCursor::End);
  QRect caret = edit.cursorRect(end);
  return caret.top() >= 0 && caret.bottom() <= edit.viewport()->height();
}

// Fills LinesBefore lines and checks that the end is in view, applies the reader's action, adds
// the batch, waits for the screen to take it, then checks that the view either follows or keeps
// its place.
TEST_P(MemoFollows, ItsNewestLineOnlyWhenTheViewWasAtTheEnd) {
  const TFollowCase& c = GetParam();
  TMemoForm shown(300, 120);
  TForm* form = shown.Form.get();
  TMemo* memo = shown.Memo;
  SetProp(*memo, "Alignment", EnumValueOf("taCenter"));
  SetProp(*memo, "ReadOnly", BoolValueOf(true));
  SetProp(*memo, "ScrollBars", EnumValueOf("ssAutoVertical"));
  form->Show();
  QPlainTextEdit& edit = Widget(*memo);
  QScrollBar& bar = *edit.verticalScrollBar();
  ASSERT_TRUE(WaitFor([&] { return edit.isVisible(); }));
  for (int i = 0; i < c.LinesBefore; ++i) {
    memo->Lines().Add("line " + std::to_string(i));
  }
  // Waits until the document holds one block per stored line, that is, until the screen has caught
  // up.
  ASSERT_TRUE(WaitFor([&] { return memo->Lines().Count() == edit.document()->blockCount(); }));
  QCoreApplication::processEvents();
  ASSERT_TRUE(EndInView(edit));
  // Up a page or two: what a click into the bar above its handle does.
  auto scrollUp = [&] {
    // Two page steps up must leave the bar below its maximum, which needs more lines than fit.
    bar.triggerAction(QAbstractSlider::SliderPageStepSub);
    bar.triggerAction(QAbstractSlider::SliderPageStepSub);
    ASSERT_LT(bar.value(), bar.maximum());
  };
  if (c.Reader == TReader::ScrollsUp || c.Reader == TReader::ScrollsBackDownAfterTheAdd) {
    scrollUp();
  }
  // Several lines in one go reach the screen in one edit, at the next turn
  // of the event loop: what the person did before that turn counts.
  for (const std::string& line : c.Added) {
    memo->Lines().Add(line);
  }
  if (c.Reader == TReader::ScrollsUpAfterTheAdd) {
    scrollUp();
  } else if (c.Reader == TReader::ScrollsBackDownAfterTheAdd) {
    bar.triggerAction(QAbstractSlider::SliderToMaximum);
  }
  // The bar's position before the screen takes the new lines; in the cases that must not follow,
  // the view has to stay exactly here.
  const int reading = bar.value();
  // The added lines have not reached the document yet, so waiting for more blocks waits for that
  // single update.
  const int blocksBefore = edit.document()->blockCount();
  ASSERT_TRUE(WaitFor([&] { return edit.document()->blockCount() > blocksBefore; }));
  QCoreApplication::processEvents();
  ASSERT_GT(bar.maximum(), 0);  // more lines than fit
  // Following means the bar is at its maximum, the end is in view, and the point 4 px above the
  // viewport's bottom edge, halfway across, lies in the newest line's block; for the 400-character
  // line, that block is the whole wrapped line.
  if (c.Follows) {
    EXPECT_EQ(bar.value(), bar.maximum());
    EXPECT_TRUE(EndInView(edit));
    EXPECT_EQ(
        edit.cursorForPosition(QPoint(edit.viewport()->width() / 2, edit.viewport()->height() - 4))
            .block()
            .text(),
        QString::fromStdString(c.Added.back()));
  } else {
    EXPECT_EQ(bar.value(), reading);
    EXPECT_FALSE(EndInView(edit));
  }
}

// The last argument turns each case's Name into its test name. The cases cover a single line, a
// 600-line batch, growing from 2 lines that fit to 12, and a wrapped line; scrolling up before or
// after the add keeps the view, and scrolling back to the maximum after the add follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoFollows,
    testing::Values(
        TFollowCase{"AtTheEndAnAppendedLineComesIntoView", 40, TReader::Stays, {"newest"}, true},
        TFollowCase{"AtTheEndABatchOfLinesComesIntoView", 40, TReader::Stays,
                    std::vector<std::string>(600, "batch"), true},
        TFollowCase{"FromLinesThatFitToMoreThanFit",
                    2,
                    TReader::Stays,
                    {"a", "b", "c", "d", "e", "f", "g", "h", "i", "newest"},
                    true},
        TFollowCase{"AWrappedNewestLineComesIntoViewWhole",
                    40,
                    TReader::Stays,
                    {std::string(400, 'w')},
                    true},
        TFollowCase{"ScrolledUpToReadTheViewStays", 40, TReader::ScrollsUp, {"a", "newest"}, false},
        TFollowCase{"ScrolledUpBeforeTheScreenFollowsTheViewStays",
                    40,
                    TReader::ScrollsUpAfterTheAdd,
                    {"a", "newest"},
                    false},
        TFollowCase{"BackAtTheEndBeforeTheScreenFollowsItFollows",
                    40,
                    TReader::ScrollsBackDownAfterTheAdd,
                    {"a", "newest"},
                    true}),
    [](const testing::TestParamInfo<TFollowCase>& param) { return std::string(param.param.Name); });

}  // namespace
