// The ID box's key filter road: typed keys one byte at a time, and text
// that arrives without a typed key offered whole.
#include <gtest/gtest.h>

#include <QAccessible>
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

// The rule the fixture's OnKeyPress handler applies. None installs no handler at all, Digits runs
// DigitsOnly, AToB turns 'a' into 'b', and Throws raises on 'x'.
enum class TFilter { None, Digits, AToB, Throws };

// The window's own filter: control bytes and digits pass, all else is dropped.
void DigitsOnly(char& key) {
  // Cast to unsigned so bytes of 128 and above compare as large and are dropped. As a signed char
  // they would be negative, fall below 32 and pass.
  auto byte = static_cast<unsigned char>(key);
  // Bytes below 32, such as Backspace 8 and Return 13, pass untouched so editing keys keep
  // working. Setting the key to 0 is how a byte is dropped.
  if (byte >= 32 && (byte < '0' || byte > '9')) {
    key = 0;
  }
}

// The size is passed explicitly, so the bytes are read as UTF-8 without relying on a terminator.
QString ToQ(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Builds a form with one edit box and sets the box's properties by name through SetProp. It then
// installs the key handler, shows the form and focuses the box, so that key events sent to the
// widget reach it.
struct TEditFixture {
  // Declared before Edit so the form already exists when Edit is created with it as owner. The
  // form frees the edit when this pointer goes.
  TComponentPtr<TForm> Form{new TForm(nullptr)};
  TEdit* Edit = new TEdit(Form.get());
  std::string Seen;  // every byte the handler was handed
  TFilter Filter;    // the handler's rule; a test may change it

  // With TFilter::None no OnKeyPress handler is set, so the box runs without any filter rather
  // than with one that passes everything.
  TEditFixture(TFilter filter, int maxLength, const char* charCase) : Filter(filter) {
    Edit->SetParent(Form.get());
    Form->SetBounds(0, 0, 200, 60);
    SetProp(*Edit, "Left", IntValueOf(40));
    SetProp(*Edit, "Width", IntValueOf(100));
    SetProp(*Edit, "CharCase", EnumValueOf(charCase));
    SetProp(*Edit, "MaxLength", IntValueOf(maxLength));
    if (filter != TFilter::None) {
      // The handler captures this and reads Filter on every call, so a test can change the rule
      // later without installing a new handler. Each byte is added to Seen before the rule runs,
      // so dropped bytes show up in Seen too.
      TKeyPressEvent handler = [this](TObject& sender, char& key) {
        EXPECT_EQ(&sender, Edit);
        Seen += key;
        if (Filter == TFilter::Digits) {
          DigitsOnly(key);
        } else if (Filter == TFilter::AToB && key == 'a') {
          key = 'b';
        } else if (Filter == TFilter::Throws && key == 'x') {
          throw Exception("no x here");
        }
      };
      SetProp(*Edit, "OnKeyPress", MethodValueOf(handler));
    }
    Form->Show();
    // Focus goes to the Qt widget so that QTest key clicks land in the box.
    Edit->Handle()->setFocus();
  }

  // The cast relies on a TEdit's handle being a QLineEdit.
  QLineEdit& Widget() { return *static_cast<QLineEdit*>(Edit->Handle()); }

  // Sets the text a case starts from, and forgets the bytes the handler
  // was handed for it.
  void Hold(const std::string& text) {
    // SetText itself goes through the filter (see TextSetByCode), which is why Seen is cleared
    // afterwards.
    Edit->SetText(text);
    // Puts the cursor at the end with no selection, so typed keys are appended.
    Widget().end(false);
    Seen.clear();
  }

  // Types Keys; '\b' stands for the backspace key.
  void Type(const std::string& keys) {
    // Iterates over the decoded characters, so a two-byte UTF-8 character is typed as one key.
    for (QChar c : ToQ(keys)) {
      if (c == QChar('\b')) {
        QTest::keyClick(&Widget(), Qt::Key_Backspace);
      } else if (c.unicode() < 128) {
        QTest::keyClicks(&Widget(), QString(c));
      } else {
        // QTest types ASCII only; a key outside it arrives as its text.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        // Sent straight to the widget with no key code, only the character as text.
        QCoreApplication::sendEvent(&Widget(), &press);
      }
    }
  }
};

// Keys is what is typed, Text is the box's expected content afterwards, and Seen is the bytes the
// handler must have been handed.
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

// TCapturedExceptions is created before the fixture, so an exception from the Throws handler is
// recorded in captured.Messages.
TEST_P(TypedKeys, GoThroughTheHandlerOneByteEach) {
  const TTypingCase& c = GetParam();
  TCapturedExceptions captured;
  TEditFixture fixture(c.Filter, c.MaxLength, c.CharCase);
  fixture.Type(c.Keys);
  EXPECT_EQ(fixture.Edit->Text(), c.Text);
  EXPECT_EQ(fixture.Seen, c.Seen);
}

// DigitsPassOthersDrop: all seven keys reach the handler, so Seen is the whole input, but only 1,
// 2 and 3 stay. BackspaceReaches…: byte 8 passes DigitsOnly and deletes the 2, leaving 13.
// NonAsciiHandsOverItsFirstByte: with a handler installed, only the character's first UTF-8 byte
// is handed over, and Digits drops it. NonAsciiKeptWholeWhenPassed: with no handler, the character
// is kept whole. ARaisingHandlerDropsTheKey: the x that raised is not taken.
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
  // Key is the key code, Text is the text the key event carries (empty for none), and Modifiers
  // are the keyboard modifiers sent with it.
  Qt::Key Key;
  const char* Text = "";
  Qt::KeyboardModifiers Modifiers = Qt::NoModifier;
};

// Cursor keys carry no text.
const TEditingKey kHome{Qt::Key_Home};
const TEditingKey kLeft{Qt::Key_Left};
const TEditingKey kRight{Qt::Key_Right};
const TEditingKey kShiftRight{Qt::Key_Right, "", Qt::ShiftModifier};
const TEditingKey kDelete{Qt::Key_Delete, "\x7f"};
const TEditingKey kBackspace{Qt::Key_Backspace, "\b"};

// Before is the text held before the keys, After is the expected result, and Seen is the bytes the
// handler must have been handed.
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

// Digits filter with MaxLength 4. Delete, the cursor keys and selection edit the text without
// calling the handler, so Seen stays empty. Backspace alone is handed over, as byte 8, which
// passes DigitsOnly and then deletes.
TEST_P(EditingKeys, EditWithoutReachingTheHandlerBackspaceExcepted) {
  const TEditingCase& c = GetParam();
  TEditFixture fixture(TFilter::Digits, 4, "ecUppercase");
  // Hold leaves the cursor at the end, so kLeft places it before the last character.
  fixture.Hold(c.Before);
  for (const TEditingKey& key : c.Keys) {
    // Each key is sent with exactly its code, text and modifiers, with no text made up from the
    // key code.
    QTest::sendKeyEvent(QTest::Click, &fixture.Widget(), key.Key, QString::fromLatin1(key.Text),
                        key.Modifiers);
  }
  EXPECT_EQ(fixture.Edit->Text(), c.After);
  EXPECT_EQ(fixture.Seen, c.Seen);
}

// DeleteInTheMiddle: Home and Right put the cursor after the 4, and two Deletes remove the 7 and a
// 1, leaving 41. DeleteRemovesTheSelection: two Shift+Right select 47, and Delete leaves 11.
// LeftThenBackspace: the cursor sits before the last 1, and Backspace removes the 1 before it,
// giving 471. DeleteThenTyping: after 711 the 9 goes in at the front, and it is the only byte
// seen.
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

// Before is the held text, Text is the string one key event carries, After is the expected result,
// and Seen is the bytes the handler must have been handed.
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
  fixture.Hold(c.Before);
  // A single KeyPress with no key code and the whole string as its text.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, ToQ(c.Text));
  QCoreApplication::sendEvent(&fixture.Widget(), &press);
  // The box accepts the event whatever the handler drops, even when it drops every byte
  // (AllDropped).
  EXPECT_TRUE(press.isAccepted());
  EXPECT_EQ(fixture.Edit->Text(), c.After);
  EXPECT_EQ(fixture.Seen, c.Seen);
}

// ALineFeedSeenButNeverText: \n passes DigitsOnly, yet it never becomes text.
// ABackspaceInsideIsNoEditingCommand: the 8 passes but deletes nothing, so 9 stays and 12 follows
// it. CutAtMaxLength…: 12 plus 3456 gives 1234, though all four bytes were seen.
// DroppedBytesTakeNoPlace…: from 1, the letters drop and 2, 3 and 4 fill the box to four, so the 5
// is cut. AReplacedByteIsTaken…: the b the handler returns takes the place of the a.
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

// Each x raises on its own and is captured, giving two messages, while the 1 between them is still
// taken.
TEST(SeveralCharactersInOneKeyRaising, EachRaisingByteReachesTheApplication) {
  TCapturedExceptions captured;
  TEditFixture fixture(TFilter::Throws, 0, "ecNormal");
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("x1x"));
  QCoreApplication::sendEvent(&fixture.Widget(), &press);
  EXPECT_EQ(captured.Messages, (std::vector<std::string>{"no x here", "no x here"}));
  EXPECT_EQ(fixture.Edit->Text(), "1");
}

// The same handler on the typed road: the x raises and is dropped, and the following 1 is taken.
TEST(TypedKeysRaising, TheHandlersExceptionReachesTheApplication) {
  TCapturedExceptions captured;
  TEditFixture fixture(TFilter::Throws, 0, "ecNormal");
  fixture.Type("x1");
  EXPECT_EQ(captured.Messages, std::vector<std::string>{"no x here"});
  EXPECT_EQ(fixture.Edit->Text(), "1");
}

// Before is the held text, Offered is the text that arrives without a typed key, and After is the
// expected result.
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

// Each road gets a fresh fixture with MaxLength 4, so every road starts from the same Before. The
// offered text is taken whole and cut to MaxLength, or refused whole, in which case Before stays.
TEST_P(OfferedText, IsTakenWholeOrRefusedWholeOnEveryRoad) {
  const TOfferCase& c = GetParam();
  QString offered = ToQ(c.Offered);
  for (const char* road : {"paste", "shift-insert", "context menu", "input method", "drop"}) {
    SCOPED_TRACE(road);
    TEditFixture fixture(c.Filter, 4, c.CharCase);
    fixture.Hold(c.Before);
    std::string road_name = road;
    if (road_name == "paste" || road_name == "shift-insert") {
      // Both keyboard paste roads read the clipboard, so the offered text is put there first.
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
      // QWidget::event is protected; through a QObject reference the public virtual QObject::event
      // can be called, and it still dispatches to the widget's override.
      static_cast<QObject&>(fixture.Widget()).event(&event);
      QMenu* menu = nullptr;
      // Finds the visible QMenu among the top-level widgets.
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<QMenu*>(widget); candidate && candidate->isVisible()) {
          menu = candidate;
        }
      }
      ASSERT_NE(menu, nullptr);
      QAction* paste = nullptr;
      for (QAction* action : menu->actions()) {
        // The paste entry of Qt's standard line-edit menu is found by its object name, edit-paste.
        if (action->objectName() == QStringLiteral("edit-paste")) {
          paste = action;
        }
      }
      ASSERT_NE(paste, nullptr);
      paste->trigger();
      // Closed so the menu does not stay open after this road.
      menu->close();
    } else if (road_name == "input method") {
      QInputMethodEvent event;
      // A commit string alone, with no preedit, delivers the text as a finished input method
      // composition.
      event.setCommitString(offered);
      QCoreApplication::sendEvent(&fixture.Widget(), &event);
    } else {
      auto* data = new QMimeData();
      data->setText(offered);
      // The drop point is near the right edge of the box, halfway down.
      QPointF end(fixture.Widget().width() - 2, fixture.Widget().height() / 2);
      QDropEvent event(end, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
      // QApplication passes on only drops that a drag on screen started;
      // the widget's own event handling is what a real drop reaches.
      static_cast<QObject&>(fixture.Widget()).event(&event);
      // QDropEvent does not own its mime data, so it is freed here once the event has been
      // handled.
      delete data;
    }
    EXPECT_EQ(fixture.Edit->Text(), c.After);
  }
}

// DigitsWithALetterRefused: one refused byte refuses all four, so the box stays empty.
// ControlCharacters…: DigitsOnly passes the tab, yet offered text containing a control byte is
// refused anyway. CutToMaxLength: six digits become 1234. AChangedByteRefusesTheWhole: under AToB,
// a changed a counts as a refusal here, unlike on the typed road where the b is taken.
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

// --- Text set without a key: code, the accessibility interface, undo --------

struct TSetCase {
  const char* Name;
  TFilter Filter;
  const char* CharCase;
  std::string Value;
  std::string After;  // from "47"
  // Whether setting Value must throw and leave "47".
  bool Refused;
};

// Cases print as their names, which keeps the test names readable.
void PrintTo(const TSetCase& c, std::ostream* os) {
  *os << c.Name;
}

class TextSetByCode : public testing::TestWithParam<TSetCase> {};

// SetText and setting the Text property by name are both judged. A refusal throws an Exception
// naming the value and leaves 47, while a text that is only too long is cut without an exception.
TEST_P(TextSetByCode, IsOfferedWholeAndARefusalRaises) {
  const TSetCase& c = GetParam();
  for (const char* road : {"SetText", "stored Text"}) {
    SCOPED_TRACE(road);
    TEditFixture fixture(c.Filter, 4, c.CharCase);
    fixture.Hold("47");
    std::string message;
    try {
      if (std::string(road) == "SetText") {
        fixture.Edit->SetText(c.Value);
      } else {
        SetProp(*fixture.Edit, "Text", StringValueOf(c.Value));
      }
    } catch (const Exception& e) {
      message = e.Message();
    }
    // The expected message quotes the refused value exactly as it was given.
    EXPECT_EQ(message, c.Refused ? "Text \"" + c.Value + "\" refused by the box's key filter" : "");
    EXPECT_EQ(fixture.Edit->Text(), c.After);
  }
}

// CutToMaxLength is not a refusal: 123456 becomes 1234 with no exception.
// UpperCasedAndCutWithoutAFilter: with no handler, ab12x is upper-cased and cut to AB12.
// EmptyTaken: the empty text replaces 47.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextSetByCode,
    testing::Values(
        TSetCase{"DigitsTaken", TFilter::Digits, "ecUppercase", "0613", "0613", false},
        TSetCase{"EmptyTaken", TFilter::Digits, "ecUppercase", "", "", false},
        TSetCase{"ABlankAndAnOptionRefused", TFilter::Digits, "ecUppercase", "1 -x", "47", true},
        TSetCase{"ALetterRefused", TFilter::Digits, "ecUppercase", "12a4", "47", true},
        TSetCase{"ControlCharactersRefusedThoughTheFilterPassesThem", TFilter::Digits,
                 "ecUppercase", "1\t2", "47", true},
        TSetCase{"CutToMaxLength", TFilter::Digits, "ecUppercase", "123456", "1234", false},
        TSetCase{"AChangedByteRefusesTheWhole", TFilter::AToB, "ecNormal", "xa", "47", true},
        TSetCase{"UpperCasedAndCutWithoutAFilter", TFilter::None, "ecUppercase", "ab12x", "AB12",
                 false}),
    [](const testing::TestParamInfo<TSetCase>& param) { return std::string(param.param.Name); });

// The filter is handed each byte of the text once, not once per check.
TEST(TextSetByCode, TheWholeTextIsHandedToTheFilterOnce) {
  TEditFixture fixture(TFilter::Digits, 4, "ecUppercase");
  fixture.Hold("");
  fixture.Edit->SetText("0613");
  EXPECT_EQ(fixture.Seen, "0613");
}

// How an assistive technology changes a text box. Qt's AT-SPI bridge maps
// EditableText.SetTextContents to a replace of the whole text, InsertText,
// DeleteText and the value's setter to the calls of the same names.
enum class TAccessibleRoad { SetTextContents, InsertText, ReplaceText, DeleteText, SetValue };

struct TAccessibleCase {
  const char* Name;
  TFilter Filter;
  const char* CharCase;
  std::string Before;
  TAccessibleRoad Road;
  int Start;  // InsertText, ReplaceText, DeleteText
  int End;    // ReplaceText, DeleteText
  std::string Text;
  std::string After;
  std::string Seen;
};

// Cases print as their names, which keeps the test names readable.
void PrintTo(const TAccessibleCase& c, std::ostream* os) {
  *os << c.Name;
}

// Carries out one assistive-technology edit on the box through Qt's accessibility interfaces,
// choosing the call by c.Road.
void Apply(QAccessibleInterface& box, const TAccessibleCase& c) {
  QAccessibleEditableTextInterface& editable = *box.editableTextInterface();
  const QString text = ToQ(c.Text);
  switch (c.Road) {
    case TAccessibleRoad::SetTextContents:
      // SetTextContents is a replace from 0 to the current character count, that is, of the whole
      // text.
      editable.replaceText(0, box.textInterface()->characterCount(), text);
      break;
    case TAccessibleRoad::InsertText:
      editable.insertText(c.Start, text);
      break;
    case TAccessibleRoad::ReplaceText:
      editable.replaceText(c.Start, c.End, text);
      break;
    case TAccessibleRoad::DeleteText:
      editable.deleteText(c.Start, c.End);
      break;
    case TAccessibleRoad::SetValue:
      // SetValue sets the Value text of the interface itself, not a call on its editable-text
      // part.
      box.setText(QAccessible::Value, text);
      break;
  }
}

class AccessibleEdits : public testing::TestWithParam<TAccessibleCase> {};

// Only what an edit adds reaches the filter, and a deletion offers nothing. A refused edit leaves
// Before unchanged, and no exception reaches the hook.
TEST_P(AccessibleEdits, OfferWhatTheyAddToTheFilter) {
  const TAccessibleCase& c = GetParam();
  TCapturedExceptions captured;
  TEditFixture fixture(c.Filter, 4, c.CharCase);
  fixture.Hold(c.Before);
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(&fixture.Widget());
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->editableTextInterface(), nullptr);
  ASSERT_NE(box->textInterface(), nullptr);
  Apply(*box, c);
  EXPECT_EQ(fixture.Edit->Text(), c.After);
  // What the assistive technology reads back is what the box holds.
  EXPECT_EQ(box->textInterface()->text(0, box->textInterface()->characterCount()).toStdString(),
            c.After);
  EXPECT_EQ(fixture.Seen, c.Seen);
  EXPECT_TRUE(captured.Messages.empty());
}

using R = TAccessibleRoad;
const TFilter kDigits = TFilter::Digits;

// SetTextContentsWithAnOptionRefused: the handler saw only "1 ", so handing over stopped at the
// first refused byte, and 4711 stays. InsertedLineFeedRefused…: \n is refused before the handler
// sees anything. ReplacedPartWithDigitsTaken: positions 1 to 3 of 4711, the 7 and a 1, become 06,
// giving 4061. SetTextContentsCutToMaxLength: only 1234 is handed to the handler, not all six
// digits. DeletionOffersNothing: removing 0 to 2 leaves 11.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccessibleEdits,
    testing::Values(TAccessibleCase{"SetTextContentsWithAnOptionRefused", kDigits, "ecUppercase",
                                    "4711", R::SetTextContents, 0, 0, "1 -x", "4711", "1 "},
                    TAccessibleCase{"SetTextContentsWithDigitsTaken", kDigits, "ecUppercase",
                                    "4711", R::SetTextContents, 0, 0, "0613", "0613", "0613"},
                    TAccessibleCase{"SetTextContentsCutToMaxLength", kDigits, "ecUppercase", "",
                                    R::SetTextContents, 0, 0, "123456", "1234", "1234"},
                    TAccessibleCase{"InsertedDigitsTakenOnlyTheyOffered", kDigits, "ecUppercase",
                                    "47", R::InsertText, 2, 0, "11", "4711", "11"},
                    TAccessibleCase{"InsertedBlankRefused", kDigits, "ecUppercase", "47",
                                    R::InsertText, 1, 0, " ", "47", " "},
                    TAccessibleCase{"InsertedLineFeedRefusedThoughTheFilterPassesIt", kDigits,
                                    "ecUppercase", "47", R::InsertText, 2, 0, "\n", "47", ""},
                    TAccessibleCase{"ReplacedPartWithALetterRefused", kDigits, "ecUppercase",
                                    "4711", R::ReplaceText, 1, 3, "x", "4711", "x"},
                    TAccessibleCase{"ReplacedPartWithDigitsTaken", kDigits, "ecUppercase", "4711",
                                    R::ReplaceText, 1, 3, "06", "4061", "06"},
                    TAccessibleCase{"DeletionOffersNothing", kDigits, "ecUppercase", "4711",
                                    R::DeleteText, 0, 2, "", "11", ""},
                    TAccessibleCase{"SetValueWithAnOptionRefused", kDigits, "ecUppercase", "4711",
                                    R::SetValue, 0, 0, "-x", "4711", "-"},
                    TAccessibleCase{"SetValueWithDigitsTaken", kDigits, "ecUppercase", "4711",
                                    R::SetValue, 0, 0, "0613", "0613", "0613"},
                    TAccessibleCase{"AChangedByteRefusesTheWhole", TFilter::AToB, "ecNormal", "",
                                    R::SetTextContents, 0, 0, "xa", "", "xa"},
                    TAccessibleCase{"UpperCasedWithoutAFilter", TFilter::None, "ecUppercase", "",
                                    R::SetTextContents, 0, 0, "ab", "AB", ""}),
    [](const testing::TestParamInfo<TAccessibleCase>& param) {
      return std::string(param.param.Name);
    });

// QLineEdit's own setText and insert, called on the widget without going through TEdit, are judged
// as well. Refused text leaves 47, while 11 is appended.
TEST(EditWidgetCalls, TheQtWidgetsOwnSetTextAndInsertAreJudgedToo) {
  TEditFixture fixture(TFilter::Digits, 4, "ecUppercase");
  fixture.Hold("47");
  fixture.Widget().setText("1 -x");
  EXPECT_EQ(fixture.Edit->Text(), "47");
  fixture.Widget().insert(" -x");
  EXPECT_EQ(fixture.Edit->Text(), "47");
  fixture.Widget().insert("11");
  EXPECT_EQ(fixture.Edit->Text(), "4711");
}

TEST(EditUndo, BringsBackOnlyWhatTheFilterTakesNow) {
  TEditFixture fixture(TFilter::Digits, 4, "ecUppercase");
  fixture.Hold("");
  // Types 1 and 2, then deletes the 2.
  fixture.Type("12\b");
  ASSERT_EQ(fixture.Edit->Text(), "1");
  fixture.Seen.clear();
  fixture.Widget().undo();  // the context menu's Undo and Ctrl+Z end here
  EXPECT_EQ(fixture.Edit->Text(), "12");
  EXPECT_EQ(fixture.Seen, "2");  // what undo brings back is offered
  fixture.Widget().redo();
  EXPECT_EQ(fixture.Edit->Text(), "1");

  // A letter typed while the filter let it through, then deleted: once the
  // filter refuses letters, undo cannot bring it back.
  fixture.Filter = TFilter::AToB;
  // AToB changes only a, so x passes, is entered and is then deleted, leaving 1.
  fixture.Type("x\b");
  ASSERT_EQ(fixture.Edit->Text(), "1");
  fixture.Filter = TFilter::Digits;
  // Undo would bring back the x, but Digits now drops it, so the text stays 1.
  fixture.Widget().undo();
  EXPECT_EQ(fixture.Edit->Text(), "1");
  fixture.Widget().undo();
  fixture.Widget().redo();
  fixture.Widget().redo();
  // Further undo and redo steps also never bring back the letter. The search is for upper-case X
  // because the box is set to ecUppercase.
  EXPECT_EQ(fixture.Edit->Text().find('X'), std::string::npos) << fixture.Edit->Text();
}

}  // namespace
