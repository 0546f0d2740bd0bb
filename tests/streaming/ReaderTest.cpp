/*
 * Exercises ReadComponentFromBinaryStream on byte streams assembled with TStreamBuilder, read into
 * a TTestForm whose recording components keep every setter call and Loaded call. Well-formed
 * streams check the values that reach setters, the tree built from nesting, filled fields, bound
 * events, deferred references and the order shown in the shared journal. Malformed and truncated
 * streams must throw EReadError naming the fault and an " at offset N" position, and leave the
 * form with no components and its old name. The fixture registers the classes before every test
 * and empties the journal, so each test sees only its own entries.
 */
#include "Reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "RecordingClasses.h"
#include "StreamBuilder.h"

namespace {

class ReaderTest : public ::testing::Test {
 protected:
  // Registration is repeated before each test; the journal is one static vector for the whole
  // process, so entries from earlier tests would otherwise remain.
  void SetUp() override {
    RegisterRecordingClasses();
    RecordingJournal().clear();
  }
};

// Root Form1 with no properties, then one child M1 of class TMemo whose
// single property is written by Value.
std::string OneMemoProperty(const std::string& property,
                            const std::function<void(TStreamBuilder&)>& value) {
  TStreamBuilder s;
  // Begin followed by End closes the root's property list at once, so everything after it is one
  // of its children.
  s.Signature().Begin("TForm1", "Form1").End();
  s.Begin("TMemo", "M1").Prop(property);
  value(s);
  s.End().End();  // M1's properties, M1's children
  s.End();        // Form1's children
  return s.Bytes();
}

// One row of the value table: Value writes the value bytes that follow the property name, and
// Expected is compared with Render of what the setter got.
struct TValueCase {
  const char* Label;
  const char* Property;
  std::function<void(TStreamBuilder&)> Value;
  std::string Expected;  // Render() of what the setter received
};

TEST_F(ReaderTest, EveryValueKindReachesTheSetterAsWritten) {
  // Each integer width is used with a value too large for the narrower ones, for example -300
  // needs int16. Strings render quoted, identifiers bare, sets in brackets and lists in
  // parentheses; the wide-string row expects the UTF-8 encoding of the same characters, including
  // one outside the basic plane.
  const std::vector<TValueCase> cases = {
      {"int8", "Tag", [](TStreamBuilder& s) { s.Int8(-5); }, "-5"},
      {"int16", "Tag", [](TStreamBuilder& s) { s.Int16(-300); }, "-300"},
      {"int32", "Tag", [](TStreamBuilder& s) { s.Int32(-70000); }, "-70000"},
      {"int64", "Tag", [](TStreamBuilder& s) { s.Int64(-(std::int64_t{1} << 40)); },
       "-1099511627776"},
      {"false", "ReadOnly", [](TStreamBuilder& s) { s.Bool(false); }, "False"},
      {"true", "ReadOnly", [](TStreamBuilder& s) { s.Bool(true); }, "True"},
      {"short string", "Hint", [](TStreamBuilder& s) { s.Str("Start VNC"); }, "'Start VNC'"},
      {"empty string", "Hint", [](TStreamBuilder& s) { s.Str(""); }, "''"},
      {"long string", "Hint", [](TStreamBuilder& s) { s.LStr(std::string(300, 'x')); },
       "'" + std::string(300, 'x') + "'"},
      {"string with NUL", "Hint", [](TStreamBuilder& s) { s.Str(std::string("a\0b", 3)); },
       "'" + std::string("a\0b", 3) + "'"},
      {"utf-8 string", "Hint",
       [](TStreamBuilder& s) {
         // The literal is split because a hex escape takes every following hex digit, and 'e' is
         // one, so "\x9Fe" would be a single escape.
         s.Utf8(
             "Gr\xC3\xBC\xC3\x9F"
             "e");
       },
       "'Gr\xC3\xBC\xC3\x9F"
       "e'"},
      {"wide string", "Hint", [](TStreamBuilder& s) { s.WStr(u"H\u00e9\u20ac\U0001F600"); },
       "'H\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80'"},
      {"identifier", "Align", [](TStreamBuilder& s) { s.Ident("alClient"); }, "alClient"},
      {"set", "Anchors",
       [](TStreamBuilder& s) {
         s.Set({"akTop", "akLeft"});
       },
       "[akTop,akLeft]"},
      {"empty set", "Anchors", [](TStreamBuilder& s) { s.Set({}); }, "[]"},
      {"list of one empty string", "Lines.Strings", [](TStreamBuilder& s) { s.List({""}); },
       "('')"},
      {"list of mixed strings", "Lines.Strings",
       [](TStreamBuilder& s) {
         // The list is built by hand so each item uses a different string encoding; all four must
         // come out as plain strings.
         s.Type(TValueType::vaList).Str("a").LStr("bb").Utf8("c").WStr(u"d").End();
       },
       "('a','bb','c','d')"},
  };
  // Each row gets a fresh form, and SCOPED_TRACE labels any failure with the row's name; an ASSERT
  // failing here ends the whole test, not only the row.
  for (const TValueCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TTestForm form;
    ReadComponentFromBinaryStream(OneMemoProperty(c.Property, c.Value), form);
    ASSERT_EQ(form.ComponentCount(), 1);
    auto* memo = dynamic_cast<TRecordingControl*>(form.Components(0));
    ASSERT_NE(memo, nullptr);
    // Exactly one setter call: the property is read once and passed on once.
    ASSERT_EQ(memo->Sets.size(), 1u);
    EXPECT_EQ(memo->Sets[0].Property, c.Property);
    EXPECT_EQ(Render(memo->Sets[0].Value), c.Expected);
  }
}

TEST_F(ReaderTest, BinaryDataKeepsEveryByte) {
  // The explicit length 5 keeps the embedded NUL bytes; construction from a bare C string would
  // stop at the first NUL.
  std::string data("\0\x01\xff\x00z", 5);
  TStreamBuilder s;
  s.Signature().Begin("TForm1", "Form1").End();
  s.Begin("TImage", "Image1").Prop("Picture.Data").Binary(data).End().End();
  s.End();
  TTestForm form;
  ReadComponentFromBinaryStream(s.Bytes(), form);
  ASSERT_NE(form.Image1, nullptr);
  // Last returns the most recently recorded value of the property, or null if the setter never
  // ran.
  const TPropValue* value = form.Image1->Last("Picture.Data");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->Kind, TPropKind::Binary);
  EXPECT_EQ(value->Text, data);
}

// A root with a nested tree, a forward reference, a reference to the root,
// events on root and child, filer flags: everything the reader does to the
// components it creates, and the order in which it does it.
TEST_F(ReaderTest, BuildsTheTreeFillsFieldsBindsEventsAndResolvesReferences) {
  TStreamBuilder s;
  // A filer-flags byte before the root; unlike 0xF1 in BadCases, 0xF0 is accepted.
  s.Signature().Byte(0xF0).Begin("TForm1", "Form1");
  s.Prop("ActiveControl").Ident("memo1");  // a forward reference, case ignored
  // End closes Form1's property list, so Panel1 becomes its first child.
  s.Prop("OnCreate").Ident("FormCreate").End();
  // Panel1's children stay open through Label1 and Inner until the End marked "Panel1's children".
  s.Begin("TPanel", "Panel1").End();
  s.Byte(0xF2).Int8(0).Begin("TLabel", "Label1");  // filer flags with a child position
  // FocusControl names the root itself; the two Ends close Label1's properties and its empty child
  // list.
  s.Prop("FocusControl").Ident("Form1").End().End();
  s.Begin("TPanel", "Inner").End();
  // btnStartStop sits inside Inner, two levels below Panel1, and binds an event to a method of the
  // form.
  s.Begin("TButton", "btnStartStop").Prop("OnClick").Ident("btnStartStopClick").End().End();
  s.End();  // Inner's children
  s.End();  // Panel1's children
  s.Begin("TMemo", "Memo1").End().End();
  s.Begin("TTimer", "Timer1").Prop("Interval").Int8(100).End().End();
  s.End();  // Form1's children

  TTestForm form;
  ReadComponentFromBinaryStream(s.Bytes(), form);

  EXPECT_EQ(form.Name(), "Form1");
  // All six are owned by the form whatever their depth, and appear in stream order, depth first.
  ASSERT_EQ(form.ComponentCount(), 6);
  const std::vector<std::string> order = {"Panel1",       "Label1", "Inner",
                                          "btnStartStop", "Memo1",  "Timer1"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(form.Components(i)->Name(), order[static_cast<std::size_t>(i)]);
    EXPECT_EQ(form.Components(i)->Owner(), &form);
  }
  auto control = [&](const char* name) {
    return dynamic_cast<TRecordingControl*>(form.FindComponent(name));
  };
  // Parent follows the nesting, unlike Owner, which is the root for every component.
  EXPECT_EQ(control("Panel1")->Parent, &form);
  EXPECT_EQ(control("Label1")->Parent, control("Panel1"));
  EXPECT_EQ(control("Inner")->Parent, control("Panel1"));
  EXPECT_EQ(control("btnStartStop")->Parent, control("Inner"));
  EXPECT_EQ(control("Memo1")->Parent, &form);

  // Published fields are filled by matching component names; Inner has no field and is still
  // created.
  EXPECT_EQ(form.Panel1, control("Panel1"));
  EXPECT_EQ(form.Label1, control("Label1"));
  EXPECT_EQ(form.btnStartStop, control("btnStartStop"));
  EXPECT_EQ(form.Memo1, control("Memo1"));
  // Timer1 is compared through FindComponent because the control lambda casts to TRecordingControl
  // and a timer is a different recording class.
  EXPECT_EQ(form.Timer1, form.FindComponent("Timer1"));
  EXPECT_EQ(form.editID, nullptr);  // "Inner" has no field: allowed

  // "memo1" resolves to Memo1 although Memo1 is created later in the stream and the case differs.
  EXPECT_EQ(form.Last("ActiveControl")->Component, form.Memo1);
  EXPECT_EQ(form.Label1->Last("FocusControl")->Component, &form);
  // InvokedHandler calls the bound method and returns the name of the form method that ran with
  // that sender.
  EXPECT_EQ(InvokedHandler(*form.Last("OnCreate"), form, form), "FormCreate");
  EXPECT_EQ(InvokedHandler(*form.btnStartStop->Last("OnClick"), form, *form.btnStartStop),
            "btnStartStopClick");

  // References are set once every component exists, Loaded comes after all
  // of that, once per component, the root last; nothing ran OnCreate.
  const std::vector<std::string> journal = RecordingJournal();
  // Returns the index of the first matching entry, or the journal size when absent, so a missing
  // entry counts as coming after everything.
  auto at = [&](const std::string& line) {
    return std::find(journal.begin(), journal.end(), line) - journal.begin();
  };
  // Timer1.Interval is the last property in the stream, so this shows references are set only
  // after the whole stream is read.
  EXPECT_GT(at("Form1.ActiveControl"), at("Timer1.Interval"));
  EXPECT_LT(at("Form1.ActiveControl"), at("Loaded Panel1"));
  // The last seven entries are the Loaded calls, in creation order with the root after its
  // components.
  EXPECT_EQ(std::vector<std::string>(journal.end() - 7, journal.end()),
            (std::vector<std::string>{"Loaded Panel1", "Loaded Label1", "Loaded Inner",
                                      "Loaded btnStartStop", "Loaded Memo1", "Loaded Timer1",
                                      "Loaded Form1"}));
  // Calls grew only through the two InvokedHandler calls, so reading never invoked OnCreate
  // itself.
  EXPECT_EQ(form.Calls.size(), 2u);  // the two handlers invoked above, nothing else
}

TEST_F(ReaderTest, NilClearsAComponentReference) {
  TStreamBuilder s;
  // A nil value for a component property still reaches the setter, carrying a null component.
  s.Signature().Begin("TForm1", "Form1").Prop("ActiveControl").Type(TValueType::vaNil).End().End();
  TTestForm form;
  ReadComponentFromBinaryStream(s.Bytes(), form);
  ASSERT_NE(form.Last("ActiveControl"), nullptr);
  EXPECT_EQ(form.Last("ActiveControl")->Component, nullptr);
}

TEST_F(ReaderTest, ReadsAHeaderWithoutNameAndIgnoresTrailingBytes) {
  TStreamBuilder s;
  // Both names are empty; after Form1's children are closed the reader stops, so the trailing
  // "junk" bytes are never read.
  s.Signature().Begin("TForm1", "").End().Begin("TMemo", "").End().End().End().Raw("junk");
  TTestForm form;
  ReadComponentFromBinaryStream(s.Bytes(), form);
  EXPECT_EQ(form.ComponentCount(), 1);
}

// One malformed stream: Offset is the number that must follow " at offset " in the error's
// message.
struct TBadCase {
  const char* Label;
  std::string Stream;
  std::string Message;  // must appear in the error's message
  std::size_t Offset;
};

// Each stream creates components before it fails, so the checks that none
// is left over mean something.
std::vector<TBadCase> BadCases() {
  std::vector<TBadCase> cases;
  // The prefix sets a root property, opens Panel1's child list and completes Memo1 inside it, so
  // two components exist before any fault; each case then appends its bad part and closes Panel1's
  // and Form1's children.
  auto start = [] {
    TStreamBuilder s;
    s.Signature().Begin("TForm1", "Form1").Prop("Left").Int16(310).End();
    s.Begin("TPanel", "Panel1").End();
    s.Begin("TMemo", "Memo1").End().End();
    return s;
  };
  {
    TStreamBuilder s;
    // The stream starts with the wrong four bytes, so the failure is at offset 0.
    s.Raw("TPF1").Begin("TForm1", "Form1").End().End();
    cases.push_back({"wrong signature", s.Bytes(), "Invalid stream signature", 0});
  }
  {
    cases.push_back(
        {"empty stream", "", "Unexpected end of stream reading the stream signature", 0});
  }
  {
    TStreamBuilder s;
    s.Signature().Begin("TForm2", "Form1").End().End();
    // Offset 4 is the first byte after the signature, where the root's class name begins.
    cases.push_back(
        {"root class mismatch", s.Bytes(), "Root class \"TForm2\" does not match \"TForm1\"", 4});
  }
  {
    TStreamBuilder s = start();
    // Size() taken just before the faulty part makes the expected offset that part's first byte;
    // the later cases follow the same pattern.
    std::size_t at = s.Size();
    s.Begin("TNoSuchThing", "X1").End().End();
    s.End().End();
    cases.push_back({"unknown class", s.Bytes(), "Unknown class \"TNoSuchThing\"", at});
  }
  {
    TStreamBuilder s = start();
    std::size_t at = s.Size();
    // TTestControl is registered without a factory, so it is known but cannot be created.
    s.Begin("TTestControl", "X1").End().End();
    s.End().End();
    cases.push_back({"class without factory", s.Bytes(),
                     "Class \"TTestControl\" cannot be created by name", at});
  }
  {
    TStreamBuilder s = start();
    s.Begin("TLabel", "Label1");
    // A property failure points at the start of the property's name.
    std::size_t at = s.Size();
    s.Prop("Colour").Int8(1).End().End();
    s.End().End();
    cases.push_back(
        {"unknown property", s.Bytes(), "Unknown property \"Colour\" of \"Label1\" (TLabel)", at});
  }
  {
    TStreamBuilder s = start();
    s.Begin("TLabel", "Label1").Prop("Left");
    // A type mismatch points at the value's type byte, not at the property name.
    std::size_t at = s.Size();
    s.Str("16").End().End();
    s.End().End();
    cases.push_back(
        {"string for an integer", s.Bytes(),
         "Property \"Left\" of \"Label1\" (TLabel) needs integer, the stream holds string", at});
  }
  {
    TStreamBuilder s = start();
    s.Begin("TLabel", "Label1").Prop("ParentColor");
    std::size_t at = s.Size();
    s.Ident("False").End().End();
    s.End().End();
    cases.push_back(
        {"identifier for a boolean", s.Bytes(), "needs boolean, the stream holds identifier", at});
  }
  {
    TStreamBuilder s = start();
    s.Begin("TLabel", "Label1").Prop("Caption");
    std::size_t at = s.Size();
    s.Type(TValueType::vaNil).End().End();
    s.End().End();
    cases.push_back({"nil for a string", s.Bytes(), "needs string, the stream holds nil", at});
  }
  {
    TStreamBuilder s = start();
    s.Begin("TMemo", "M2").Prop("Lines.Strings").Type(TValueType::vaList).Str("a");
    std::size_t at = s.Size();
    // The offset is taken after the valid item "a", so it points at the integer item.
    s.Int8(1).End().End().End();
    s.End().End();
    cases.push_back({"integer in a list of strings", s.Bytes(),
                     "List item must be a string, the stream holds integer", at});
  }
  {
    TStreamBuilder s = start();
    s.Begin("TLabel", "Label1").Prop("Caption").Type(TValueType::vaLString);
    std::size_t at = s.Size();
    // The offset points at the four-byte little-endian length, 1000, while only five bytes follow
    // it.
    s.Little(1000, 4).Raw("short").End().End();
    s.End().End();
    cases.push_back({"long string past the end", s.Bytes(),
                     "Length 1000 of a long string runs past the end of the stream", at});
  }
  {
    TStreamBuilder s = start();
    s.Begin("TImage", "Image1").Prop("Picture.Data").Type(TValueType::vaBinary);
    std::size_t at = s.Size();
    // The largest four-byte length must appear in the message as the unsigned 4294967295.
    s.Little(0xFFFFFFFF, 4).Raw("PNG").End().End();
    s.End().End();
    cases.push_back({"binary past the end", s.Bytes(),
                     "Length 4294967295 of binary data runs past the end of the stream", at});
  }
  {
    TStreamBuilder s = start();
    std::size_t at = s.Size();
    // 200 is the class name's length prefix, but only "TLabel" follows and the stream ends there.
    s.Byte(200).Raw("TLabel");
    cases.push_back({"class name past the end", s.Bytes(),
                     "Length 200 of a class name runs past the end of the stream", at});
  }
  {
    TStreamBuilder s = start();
    s.Begin("TLabel", "Label1").Prop("FocusControl");
    std::size_t at = s.Size();
    // References are resolved only after the whole stream is read, yet the error points at this
    // identifier, so the reader keeps each reference's offset.
    s.Ident("Memo9").End().End();
    s.End().End();
    cases.push_back({"unknown component", s.Bytes(),
                     "Unknown component \"Memo9\" referenced by \"FocusControl\" of \"Label1\"",
                     at});
  }
  {
    TStreamBuilder s = start();
    s.Begin("TButton", "B1").Prop("OnClick");
    std::size_t at = s.Size();
    // The form publishes btnStartStopClick, not btnStartClick.
    s.Ident("btnStartClick").End().End();
    s.End().End();
    cases.push_back({"unknown method", s.Bytes(),
                     "Unknown method \"btnStartClick\" for \"OnClick\" of \"B1\" (TButton)", at});
  }
  {
    TStreamBuilder s = start();
    s.Begin("TEdit", "E1").Prop("OnKeyPress");
    std::size_t at = s.Size();
    // FormCreate is published as a TNotifyEvent while OnKeyPress is declared with TKeyPressEvent.
    s.Ident("FormCreate").End().End();
    s.End().End();
    cases.push_back({"handler of another event type", s.Bytes(),
                     "Property \"OnKeyPress\" of \"E1\" (TEdit): Handler bound to \"OnKeyPress\" "
                     "has the wrong event type",
                     at});
  }
  {
    TStreamBuilder s = start();
    s.Begin("TLabel", "Label1").Prop("Align");
    std::size_t at = s.Size();
    // The setter built by RecordedEnum throws, and the reader prefixes its text with the property,
    // component and class.
    s.Ident("alDiagonal").End().End();
    s.End().End();
    cases.push_back({"identifier the setter refuses", s.Bytes(),
                     "Property \"Align\" of \"Label1\" (TLabel): \"alDiagonal\" is not a value of "
                     "Align",
                     at});
  }
  {
    TStreamBuilder s = start();
    s.Begin("TLabel", "Label1").Prop("TabOrder");
    std::size_t at = s.Size();
    // The setter throws std::out_of_range, not the library's Exception; it must be wrapped in the
    // same way.
    s.Int8(-1).End().End();
    s.End().End();
    cases.push_back({"setter failing with a standard exception", s.Bytes(),
                     "Property \"TabOrder\" of \"Label1\" (TLabel): TabOrder below 0", at});
  }
  {
    TStreamBuilder s = start();
    std::size_t at = s.Size();
    // The name matches the form's published Timer1 field, which per the expected message cannot
    // hold a TMemo.
    s.Begin("TMemo", "Timer1").End().End();
    s.End().End();
    cases.push_back({"field of another class", s.Bytes(),
                     "Creating \"Timer1\" of class \"TMemo\": Field \"Timer1\" cannot hold", at});
  }
  {
    TStreamBuilder s = start();
    std::size_t at = s.Size() + 1 + 5;  // the name, after the short string "TMemo"
    // "memo1" clashes with Memo1 from start(), so names are compared ignoring case.
    s.Begin("TMemo", "memo1").End().End();
    s.End().End();
    cases.push_back({"duplicate name", s.Bytes(), "Duplicate component name \"memo1\"", at});
  }
  {
    TStreamBuilder s = start();
    s.Begin("TLabel", "Label1").Prop("Hint");
    std::size_t at = s.Size();
    // 99 is not a value-kind code.
    s.Byte(99).End().End();
    s.End().End();
    cases.push_back({"invalid value kind", s.Bytes(), "Invalid value kind 99", at});
  }
  {
    TStreamBuilder s = start();
    s.Begin("TLabel", "Label1").Prop("Hint");
    std::size_t at = s.Size();
    // The ten bytes of the floating-point value are present; the kind itself is refused, reported
    // by its code 5.
    s.Type(TValueType::vaExtended).Raw(std::string(10, '\0')).End().End();
    s.End().End();
    cases.push_back({"floating point", s.Bytes(), "Unsupported value kind 5", at});
  }
  {
    TStreamBuilder s = start();
    s.Begin("TLabel", "Label1").Prop("Hint");
    std::size_t at = s.Size();
    // The first of the three Ends is read where Hint's value belongs.
    s.End().End().End();
    s.End().End();
    cases.push_back({"end marker for a value", s.Bytes(), "End marker where a value belongs", at});
  }
  {
    TStreamBuilder s = start();
    std::size_t at = s.Size();
    // The offset points at the flags byte, before the class name.
    s.Byte(0xF1).Begin("TLabel", "Label1").End().End();
    s.End().End();
    cases.push_back({"inherited child", s.Bytes(),
                     "Inherited or inline component \"Label1\" is not supported", at});
  }
  {
    TStreamBuilder s = start();
    // Panel1 is open at level 1: P1 sits at level 2, P199 at level 200.
    std::size_t at = 0;
    // Each panel closes only its properties, so it nests inside the one before; P201 is the first
    // past the limit and the offset is taken just before it, while the levels after it are never
    // reached.
    for (int level = 2; level <= 210; ++level) {
      if (level == 201) {
        at = s.Size();
      }
      s.Begin("TPanel", "P" + std::to_string(level)).End();
    }
    cases.push_back(
        {"nested too deeply", s.Bytes(), "Components nested deeper than 200 levels", at});
  }
  return cases;
}

TEST_F(ReaderTest, MalformedStreamsNameTheFaultAndTheOffsetAndLeaveNothingBuilt) {
  // The form is renamed first so the test can check that a failed read also leaves the root's name
  // as it was.
  for (const TBadCase& c : BadCases()) {
    SCOPED_TRACE(c.Label);
    TTestForm form;
    form.SetName("Before");
    try {
      ReadComponentFromBinaryStream(c.Stream, form);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& error) {
      // Both the fault's text and its exact offset must appear in the message.
      EXPECT_NE(error.Message().find(c.Message), std::string::npos) << error.Message();
      EXPECT_NE(error.Message().find(" at offset " + std::to_string(c.Offset)), std::string::npos)
          << error.Message();
    }
    EXPECT_EQ(form.ComponentCount(), 0);
    EXPECT_EQ(form.Name(), "Before");
  }
}

// A stream that holds every kind of part, cut at each length in turn: every
// cut is reported as such, at an offset inside the stream, and frees what
// was built.
TEST_F(ReaderTest, EveryTruncationIsAnErrorAndFreesWhatWasBuilt) {
  // The stream includes every value kind the reader supports, plus a filer-flags byte with a
  // four-byte child position, so each cut lands inside a different kind of part.
  TStreamBuilder s;
  s.Signature().Begin("TForm1", "Form1").Prop("Left").Int16(310);
  s.Prop("ActiveControl").Ident("Memo1").Prop("Caption").LStr("Korvalen").End();
  s.Begin("TMemo", "Memo1").Prop("Lines.Strings").List({"", "x"}).Prop("Anchors").Set({"akTop"});
  s.Prop("Tag").Int64(5).Prop("Hint").WStr(u"w").End().End();
  s.Byte(0xF2).Int32(1).Begin("TImage", "Image1").Prop("Picture.Data").Binary("PNG").End().End();
  s.End();
  const std::string whole = s.Bytes();
  {
    TTestForm form;
    // The whole stream must read without error, so the failures below come only from the cuts.
    ASSERT_NO_THROW(ReadComponentFromBinaryStream(whole, form));
  }
  // Every length from 0 up to one byte short of the whole stream is tried.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    TTestForm form;
    try {
      ReadComponentFromBinaryStream(std::string_view(whole).substr(0, length), form);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& error) {
      const std::string& message = error.Message();
      EXPECT_TRUE(message.find("Unexpected end of stream") != std::string::npos ||
                  message.find("runs past the end of the stream") != std::string::npos)
          << message;
      // The last " at offset " is used; 11 is that marker's length, so the number starts right
      // after it.
      std::size_t at = message.rfind(" at offset ");
      ASSERT_NE(at, std::string::npos) << message;
      // The reported offset may not lie beyond the bytes actually given.
      EXPECT_LE(std::stoul(message.substr(at + 11)), length) << message;
    }
    // Whatever was created before the cut has been removed again.
    EXPECT_EQ(form.ComponentCount(), 0);
  }
}

}  // namespace
