// The ID box's key filter road: typed keys one byte at a time, and text
// that arrives without a typed key offered whole.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "Edit.h"
#include "Form.h"
#include "Support.h"

namespace {

enum class TFilter { None, Digits, AToB, Throws };

// The window's own filter: control bytes and digits pass, all else is dropped.
void DigitsOnly(char& key) {
  auto byte = static_cast<unsigned char>(key);
  if (byte >= 32 && (byte < '0' || byte > '9')) {
    key = 0;
  }
}

QString ToQ(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

struct TEditFixture {
  TComponentPtr<TForm> Form{new TForm(nullptr)};
  TEdit* Edit = new TEdit(Form.get());
  std::string Seen;  // every byte the handler was handed

  TEditFixture(TFilter filter, int maxLength, const char* charCase) {
    Edit->SetParent(Form.get());
    Form->SetBounds(0, 0, 200, 60);
    SetProp(*Edit, "Left", IntValueOf(40));
    SetProp(*Edit, "Width", IntValueOf(100));
    SetProp(*Edit, "CharCase", EnumValueOf(charCase));
    SetProp(*Edit, "MaxLength", IntValueOf(maxLength));
    if (filter != TFilter::None) {
      TKeyPressEvent handler = [this, filter](TObject& sender, char& key) {
        EXPECT_EQ(&sender, Edit);
        Seen += key;
        if (filter == TFilter::Digits) {
          DigitsOnly(key);
        } else if (filter == TFilter::AToB && key == 'a') {
          key = 'b';
        } else if (filter == TFilter::Throws && key == 'x') {
          throw Exception("no x here");
        }
      };
      SetProp(*Edit, "OnKeyPress", MethodValueOf(handler));
    }
    Form->Show();
    Edit->Handle()->setFocus();
  }

  QLineEdit& Widget() { return *static_cast<QLineEdit*>(Edit->Handle()); }

  // Types Keys; '\b' stands for the backspace key.
  void Type(const std::string& keys) {
    for (QChar c : ToQ(keys)) {
      if (c == QChar('\b')) {
        QTest::keyClick(&Widget(), Qt::Key_Backspace);
      } else if (c.unicode() < 128) {
        QTest::keyClicks(&Widget(), QString(c));
      } else {
        // QTest types ASCII only; a key outside it arrives as its text.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&Widget(), &press);
      }
    }
  }
};

struct TTypingCase {
  const char* Name;
  TFilter Filter;
  int MaxLength;
  const char* CharCase;
  std::string Keys;
  std::string Text;
  std::string Seen;
};

// Cases print as their names, which keeps the test names readable.
void PrintTo(const TTypingCase& c, std::ostream* os) {
  *os << c.Name;
}

class TypedKeys : public testing::TestWithParam<TTypingCase> {};

TEST_P(TypedKeys, GoThroughTheHandlerOneByteEach) {
  const TTypingCase& c = GetParam();
  TCapturedExceptions captured;
  TEditFixture fixture(c.Filter, c.MaxLength, c.CharCase);
  fixture.Type(c.Keys);
  EXPECT_EQ(fixture.Edit->Text(), c.Text);
  EXPECT_EQ(fixture.Seen, c.Seen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedKeys,
    testing::Values(
        TTypingCase{"DigitsPassOthersDrop", TFilter::Digits, 4, "ecUppercase", "1a2 -:3", "123",
                    "1a2 -:3"},
        TTypingCase{"NoFifthCharacter", TFilter::Digits, 4, "ecUppercase", "123456", "1234",
                    "123456"},
        TTypingCase{"BackspaceReachesTheHandlerAndDeletes", TFilter::Digits, 4, "ecUppercase",
                    "12\b3", "13", "12\b3"},
        TTypingCase{"NonAsciiHandsOverItsFirstByte", TFilter::Digits, 4, "ecUppercase", "7\xc3\xa9",
                    "7", "7\xc3"},
        TTypingCase{"NonAsciiKeptWholeWhenPassed", TFilter::None, 4, "ecNormal", "\xc3\xa9",
                    "\xc3\xa9", ""},
        TTypingCase{"UpperCaseConversion", TFilter::None, 0, "ecUppercase", "abC1", "ABC1", ""},
        TTypingCase{"AReplacedKeyIsTaken", TFilter::AToB, 0, "ecNormal", "xay", "xby", "xay"},
        TTypingCase{"ARaisingHandlerDropsTheKey", TFilter::Throws, 0, "ecNormal", "axb", "ab",
                    "axb"}),
    [](const testing::TestParamInfo<TTypingCase>& param) { return std::string(param.param.Name); });

// A key as the keyboard (xcb) delivers it: its code and its text; Delete
// carries 0x7F and Backspace 0x08, the cursor keys no text.
struct TEditingKey {
  Qt::Key Key;
  const char* Text = "";
  Qt::KeyboardModifiers Modifiers = Qt::NoModifier;
};

const TEditingKey kHome{Qt::Key_Home};
const TEditingKey kLeft{Qt::Key_Left};
const TEditingKey kRight{Qt::Key_Right};
const TEditingKey kShiftRight{Qt::Key_Right, "", Qt::ShiftModifier};
const TEditingKey kDelete{Qt::Key_Delete, "\x7f"};
const TEditingKey kBackspace{Qt::Key_Backspace, "\b"};

struct TEditingCase {
  const char* Name;
  std::string Before;
  std::vector<TEditingKey> Keys;
  std::string After;
  std::string Seen;
};

// Cases print as their names, which keeps the test names readable.
void PrintTo(const TEditingCase& c, std::ostream* os) {
  *os << c.Name;
}

class EditingKeys : public testing::TestWithParam<TEditingCase> {};

TEST_P(EditingKeys, EditWithoutReachingTheHandlerBackspaceExcepted) {
  const TEditingCase& c = GetParam();
  TEditFixture fixture(TFilter::Digits, 4, "ecUppercase");
  fixture.Edit->SetText(c.Before);
  fixture.Widget().end(false);
  for (const TEditingKey& key : c.Keys) {
    QTest::sendKeyEvent(QTest::Click, &fixture.Widget(), key.Key, QString::fromLatin1(key.Text),
                        key.Modifiers);
  }
  EXPECT_EQ(fixture.Edit->Text(), c.After);
  EXPECT_EQ(fixture.Seen, c.Seen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditingKeys,
    testing::Values(
        TEditingCase{"HomeThenDelete", "4711", {kHome, kDelete}, "711", ""},
        TEditingCase{"DeleteInTheMiddle", "4711", {kHome, kRight, kDelete, kDelete}, "41", ""},
        TEditingCase{"DeleteAtTheEndDoesNothing", "4711", {kDelete}, "4711", ""},
        TEditingCase{"KeypadDelete",
                     "4711",
                     {kHome, {Qt::Key_Delete, "\x7f", Qt::KeypadModifier}},
                     "711",
                     ""},
        TEditingCase{"DeleteWithoutItsText", "4711", {kHome, {Qt::Key_Delete}}, "711", ""},
        TEditingCase{"DeleteRemovesTheSelection",
                     "4711",
                     {kHome, kShiftRight, kShiftRight, kDelete},
                     "11",
                     ""},
        TEditingCase{
            "BackspaceStillTheTypedByte8", "4711", {kHome, kRight, kBackspace}, "711", "\b"},
        TEditingCase{"LeftThenBackspace", "4711", {kLeft, kBackspace}, "471", "\b"},
        TEditingCase{"DeleteThenTyping", "4711", {kHome, kDelete, {Qt::Key_9, "9"}}, "9711", "9"}),
    [](const testing::TestParamInfo<TEditingCase>& param) {
      return std::string(param.param.Name);
    });

struct TSeveralCase {
  const char* Name;
  TFilter Filter;
  int MaxLength;
  const char* CharCase;
  std::string Before;
  std::string Text;  // one key event carries all of it
  std::string After;
  std::string Seen;
};

// Cases print as their names, which keeps the test names readable.
void PrintTo(const TSeveralCase& c, std::ostream* os) {
  *os << c.Name;
}

class SeveralCharactersInOneKey : public testing::TestWithParam<TSeveralCase> {};

// Input methods and some layouts send more than one character in one key
// event; such an event is built here as they deliver it.
TEST_P(SeveralCharactersInOneKey, TakeExactlyTheBytesTheHandlerLetsThrough) {
  const TSeveralCase& c = GetParam();
  TCapturedExceptions captured;
  TEditFixture fixture(c.Filter, c.MaxLength, c.CharCase);
  fixture.Edit->SetText(c.Before);
  fixture.Widget().end(false);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, ToQ(c.Text));
  QCoreApplication::sendEvent(&fixture.Widget(), &press);
  EXPECT_TRUE(press.isAccepted());
  EXPECT_EQ(fixture.Edit->Text(), c.After);
  EXPECT_EQ(fixture.Seen, c.Seen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeveralCharactersInOneKey,
    testing::Values(TSeveralCase{"OnlyTheDigitOfOneBlankMinusX", TFilter::Digits, 4, "ecUppercase",
                                 "", "1 -x", "1", "1 -x"},
                    TSeveralCase{"EveryByteUpperCasedWithoutAFilter", TFilter::None, 0,
                                 "ecUppercase", "", "1 -x", "1 -X", ""},
                    TSeveralCase{"ALineFeedSeenButNeverText", TFilter::Digits, 4, "ecUppercase", "",
                                 "12\n", "12", "12\n"},
                    TSeveralCase{"ABackspaceInsideIsNoEditingCommand", TFilter::Digits, 4,
                                 "ecUppercase", "9", "1\b2", "912", "1\b2"},
                    TSeveralCase{"ACombiningAccentRefusedByTheDigitFilter", TFilter::Digits, 4,
                                 "ecUppercase", "", "1\xcc\x81", "1", "1\xcc\x81"},
                    TSeveralCase{"ACombiningAccentKeptWhenEveryByteIsLetThrough", TFilter::None, 4,
                                 "ecNormal", "", "e\xcc\x81", "e\xcc\x81", ""},
                    TSeveralCase{"CutAtMaxLengthAfterWhatIsThere", TFilter::Digits, 4,
                                 "ecUppercase", "12", "3456", "1234", "3456"},
                    TSeveralCase{"DroppedBytesTakeNoPlaceBeforeMaxLength", TFilter::Digits, 4,
                                 "ecUppercase", "1", "a2b3c4d5", "1234", "a2b3c4d5"},
                    TSeveralCase{"AReplacedByteIsTakenInItsPlace", TFilter::AToB, 0, "ecNormal", "",
                                 "xay", "xby", "xay"},
                    TSeveralCase{"ARaisingByteIsDroppedTheOthersTaken", TFilter::Throws, 0,
                                 "ecNormal", "", "axb", "ab", "axb"},
                    TSeveralCase{"AllDropped", TFilter::Digits, 4, "ecUppercase", "7", "ab", "7",
                                 "ab"}),
    [](const testing::TestParamInfo<TSeveralCase>& param) {
      return std::string(param.param.Name);
    });

TEST(SeveralCharactersInOneKeyRaising, EachRaisingByteReachesTheApplication) {
  TCapturedExceptions captured;
  TEditFixture fixture(TFilter::Throws, 0, "ecNormal");
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("x1x"));
  QCoreApplication::sendEvent(&fixture.Widget(), &press);
  EXPECT_EQ(captured.Messages, (std::vector<std::string>{"no x here", "no x here"}));
  EXPECT_EQ(fixture.Edit->Text(), "1");
}

TEST(TypedKeysRaising, TheHandlersExceptionReachesTheApplication) {
  TCapturedExceptions captured;
  TEditFixture fixture(TFilter::Throws, 0, "ecNormal");
  fixture.Type("x1");
  EXPECT_EQ(captured.Messages, std::vector<std::string>{"no x here"});
  EXPECT_EQ(fixture.Edit->Text(), "1");
}

struct TOfferCase {
  const char* Name;
  TFilter Filter;
  const char* CharCase;
  std::string Before;
  std::string Offered;
  std::string After;
};

// Cases print as their names, which keeps the test names readable.
void PrintTo(const TOfferCase& c, std::ostream* os) {
  *os << c.Name;
}

class OfferedText : public testing::TestWithParam<TOfferCase> {};

TEST_P(OfferedText, IsTakenWholeOrRefusedWholeOnEveryRoad) {
  const TOfferCase& c = GetParam();
  QString offered = ToQ(c.Offered);
  for (const char* road : {"paste", "shift-insert", "context menu", "input method", "drop"}) {
    SCOPED_TRACE(road);
    TEditFixture fixture(c.Filter, 4, c.CharCase);
    fixture.Edit->SetText(c.Before);
    fixture.Widget().end(false);
    std::string road_name = road;
    if (road_name == "paste" || road_name == "shift-insert") {
      QGuiApplication::clipboard()->setText(offered);
      if (road_name == "paste") {
        QTest::keyClick(&fixture.Widget(), Qt::Key_V, Qt::ControlModifier);
      } else {
        QTest::keyClick(&fixture.Widget(), Qt::Key_Insert, Qt::ShiftModifier);
      }
    } else if (road_name == "context menu") {
      QGuiApplication::clipboard()->setText(offered);
      QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2),
                              fixture.Widget().mapToGlobal(QPoint(2, 2)));
      static_cast<QObject&>(fixture.Widget()).event(&event);
      QMenu* menu = nullptr;
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<QMenu*>(widget); candidate && candidate->isVisible()) {
          menu = candidate;
        }
      }
      ASSERT_NE(menu, nullptr);
      QAction* paste = nullptr;
      for (QAction* action : menu->actions()) {
        if (action->objectName() == QStringLiteral("edit-paste")) {
          paste = action;
        }
      }
      ASSERT_NE(paste, nullptr);
      paste->trigger();
      menu->close();
    } else if (road_name == "input method") {
      QInputMethodEvent event;
      event.setCommitString(offered);
      QCoreApplication::sendEvent(&fixture.Widget(), &event);
    } else {
      auto* data = new QMimeData();
      data->setText(offered);
      QPointF end(fixture.Widget().width() - 2, fixture.Widget().height() / 2);
      QDropEvent event(end, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
      // QApplication passes on only drops that a drag on screen started;
      // the widget's own event handling is what a real drop reaches.
      static_cast<QObject&>(fixture.Widget()).event(&event);
      delete data;
    }
    EXPECT_EQ(fixture.Edit->Text(), c.After);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OfferedText,
    testing::Values(
        TOfferCase{"DigitsWithALetterRefused", TFilter::Digits, "ecUppercase", "", "12a4", ""},
        TOfferCase{"DigitsTaken", TFilter::Digits, "ecUppercase", "", "12", "12"},
        TOfferCase{"TakenAfterWhatIsThere", TFilter::Digits, "ecUppercase", "1", "23", "123"},
        TOfferCase{"CutToMaxLength", TFilter::Digits, "ecUppercase", "", "123456", "1234"},
        TOfferCase{"ControlCharactersRefusedThoughTheFilterPassesThem", TFilter::Digits,
                   "ecUppercase", "", "1\t2", ""},
        TOfferCase{"ALineFeedRefused", TFilter::Digits, "ecUppercase", "9", "1\n2", "9"},
        TOfferCase{"NonAsciiRefusedByTheDigitFilter", TFilter::Digits, "ecUppercase", "",
                   "1\xc3\xa9", ""},
        TOfferCase{"AChangedByteRefusesTheWhole", TFilter::AToB, "ecNormal", "", "xa", ""},
        TOfferCase{"UpperCasedWithoutAFilter", TFilter::None, "ecUppercase", "", "ab", "AB"}),
    [](const testing::TestParamInfo<TOfferCase>& param) { return std::string(param.param.Name); });

TEST(EditText, SetTextIsNotFilteredButFollowsCharCaseAndMaxLength) {
  TEditFixture fixture(TFilter::Digits, 4, "ecUppercase");
  SetProp(*fixture.Edit, "Text", StringValueOf("ab12x"));
  EXPECT_EQ(fixture.Edit->Text(), "AB12");
  EXPECT_EQ(fixture.Seen, "");
  fixture.Edit->SetText("");
  EXPECT_EQ(fixture.Edit->Text(), "");
}

}  // namespace
