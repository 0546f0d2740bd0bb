/*
 * Tests the text-to-binary form converter by building each expected stream by hand with
 * TStreamBuilder and comparing it byte for byte with what ConvertFormText writes. Converted
 * streams are then fed to ReadComponentFromBinaryStream with the recording classes, to check what
 * the components receive. The error tests compare the whole EFormTextError message, including
 * file, line and column. The nesting tests tie the converter's depth limit to the reader's, so
 * both accept and refuse the same forms, while lists nest without limit. The last two tests cover
 * the generated C++ source that registers the stream: how literals are escaped and how the stream
 * is split into pieces of exact length.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormSource.h"
#include "FormText.h"
#include "Reader.h"
#include "RecordingClasses.h"
#include "StreamBuilder.h"

namespace {

// The bytes of a form "object Form1: TForm1 <Property> = <value> end".
std::string RootWithProperty(const std::string& property, const std::string& valueText) {
  // Only the Binary part of the converted form is kept, so the class name the converter also
  // reports plays no part in these comparisons.
  return ConvertFormText("object Form1: TForm1\n  " + property + " = " + valueText + "\nend\n",
                         "test.lfm")
      .Binary;
}

// Expected stream for the same one-property form: signature, root header, property name and the
// given value bytes, then two End markers. The first End closes the property list and the second
// closes the empty child list.
std::string RootWithValue(const std::string& property, TStreamBuilder value) {
  TStreamBuilder s;
  s.Signature().Begin("TForm1", "Form1").Prop(property).Raw(value.Bytes()).End().End();
  return s.Bytes();
}

// Pairs a value as written in form text with the stream bytes expected for it.
struct TValueText {
  std::string Text;
  TStreamBuilder Value;
};

TEST(Converter, WritesEachValueInTheKindTheComponentLibraryUses) {
  // Integers take the narrowest width that holds them: 127 and -128 fit Int8, 128 needs Int16,
  // 32768 needs Int32 and 2147483648 needs Int64. Hex $FF is 255, too big for a signed byte, so it
  // becomes Int16. INT32_MIN is written as -2147483647 - 1 because 2147483648 is not an int
  // literal. Strings of up to 255 bytes become Str and the 256-byte one becomes LStr. Quoted
  // parts, #codes and '+' continuations all join into one string.
  const std::vector<TValueText> cases = {
      {"0", TStreamBuilder().Int8(0)},
      {"127", TStreamBuilder().Int8(127)},
      {"-128", TStreamBuilder().Int8(-128)},
      {"128", TStreamBuilder().Int16(128)},
      {"219", TStreamBuilder().Int16(219)},
      {"-32768", TStreamBuilder().Int16(-32768)},
      {"32768", TStreamBuilder().Int32(32768)},
      {"-2147483648", TStreamBuilder().Int32(-2147483647 - 1)},
      {"2147483648", TStreamBuilder().Int64(2147483648)},
      {"-9223372036854775808", TStreamBuilder().Int64(INT64_MIN)},
      {"$FF", TStreamBuilder().Int16(255)},
      {"+5", TStreamBuilder().Int8(5)},
      {"'Korvalen Remote Help'", TStreamBuilder().Str("Korvalen Remote Help")},
      {"''", TStreamBuilder().Str("")},
      {"'it''s'", TStreamBuilder().Str("it's")},
      {"'a'#13#10'b'#$41", TStreamBuilder().Str("a\r\nbA")},
      {"#0'x'", TStreamBuilder().Str(std::string("\0x", 2))},
      {"'Restart ' +\n    'automatically'", TStreamBuilder().Str("Restart automatically")},
      {"'" + std::string(256, 'y') + "'", TStreamBuilder().LStr(std::string(256, 'y'))},
      {"True", TStreamBuilder().Bool(true)},
      {"false", TStreamBuilder().Bool(false)},
      {"nil", TStreamBuilder().Type(TValueType::vaNil)},
      {"alClient", TStreamBuilder().Ident("alClient")},
      {"Form2.Memo1", TStreamBuilder().Ident("Form2.Memo1")},
      {"[akTop, akLeft]", TStreamBuilder().Set({"akTop", "akLeft"})},
      {"[]", TStreamBuilder().Set({})},
      {"(\n  ''\n)", TStreamBuilder().List({""})},
      {"( 'a' 'b' )", TStreamBuilder().List({"a", "b"})},
      {"( 1 )", TStreamBuilder().Type(TValueType::vaList).Int8(1).End()},
      {"{\n  00FF10\n  0a }", TStreamBuilder().Binary(std::string("\0\xff\x10\x0a", 4))},
      {"{}", TStreamBuilder().Binary("")},
  };
  for (const TValueText& c : cases) {
    // Every case shares the one EXPECT below, so the trace labels each failure with its text.
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(RootWithProperty("Tag", c.Text), RootWithValue("Tag", c.Value));
  }
}

TEST(Converter, WritesTheTreeWithFlagsDottedNamesAndEndMarkers) {
  TConvertedForm form = ConvertFormText(
      "object Form1: TForm1\n"
      "  HorzScrollBar.Page = 453\n"
      "  object Panel1: TPanel\n"
      "    inline Frame1: TFrame [2]\n"
      "    end\n"
      "  end\n"
      "  inherited Timer1: TTimer\n"
      "  end\n"
      "  object TLabel\n"
      "  end\n"
      "end\n",
      "tree.lfm");
  // Each nested object follows the end of its parent's property list. Inline and inherited objects
  // get a prefix byte of 0xF0 with the flags in its low bits.
  TStreamBuilder s;
  s.Signature().Begin("TForm1", "Form1").Prop("HorzScrollBar.Page").Int16(453).End();
  s.Begin("TPanel", "Panel1").End();
  // With ffChildPos set, the [2] child position follows the prefix byte as Int8, before the class
  // and name.
  s.Byte(0xF0 | ffInline | ffChildPos).Int8(2).Begin("TFrame", "Frame1").End().End();
  // Closes Panel1's child list, which holds Frame1.
  s.End();
  s.Byte(0xF0 | ffInherited).Begin("TTimer", "Timer1").End().End();
  // An object with no name is written with an empty name.
  s.Begin("TLabel", "").End().End();
  // Closes the root's child list.
  s.End();
  EXPECT_EQ(form.ClassName, "TForm1");
  EXPECT_EQ(form.Binary, s.Bytes());
}

// Text form to stream to components: what the text says is what the
// components receive.
TEST(Converter, RoundTripThroughTheReader) {
  // Registers the recording classes so the reader can create the classes this form names.
  RegisterRecordingClasses();
  // The caption's three parts, joined by #32 and '+', must arrive as one string. The tag lies
  // beyond 32 bits and must survive as a 64-bit integer.
  TConvertedForm converted = ConvertFormText(
      "object Form1: TForm1\n"
      "  Caption = 'Korvalen'#32'Remote' + ' Help'\n"
      "  ActiveControl = Memo1\n"
      "  OnCreate = FormCreate\n"
      "  object Memo1: TMemo\n"
      "    Tag = -5000000000\n"
      "    Anchors = [akTop, akRight]\n"
      "    Lines.Strings = (\n"
      "      'one'\n"
      "      ''\n"
      "    )\n"
      "    ReadOnly = True\n"
      "  end\n"
      "  object Image1: TImage\n"
      "    Picture.Data = { 00 01 FE FF }\n"
      "  end\n"
      "end\n",
      "roundtrip.lfm");
  TTestForm form;
  ReadComponentFromBinaryStream(converted.Binary, form);
  EXPECT_EQ(Render(*form.Last("Caption")), "'Korvalen Remote Help'");
  // ActiveControl names Memo1 in the text and must arrive bound to the Memo1 component itself.
  EXPECT_EQ(form.Last("ActiveControl")->Component, form.Memo1);
  // The handler bound to OnCreate is identified by the method name it invokes.
  EXPECT_EQ(InvokedHandler(*form.Last("OnCreate"), form, form), "FormCreate");
  ASSERT_NE(form.Memo1, nullptr);
  EXPECT_EQ(Render(*form.Memo1->Last("Tag")), "-5000000000");
  EXPECT_EQ(Render(*form.Memo1->Last("Anchors")), "[akTop,akRight]");
  EXPECT_EQ(Render(*form.Memo1->Last("Lines.Strings")), "('one','')");
  EXPECT_EQ(Render(*form.Memo1->Last("ReadOnly")), "True");
  // Binary data is compared as raw bytes, including its leading zero byte.
  EXPECT_EQ(form.Image1->Last("Picture.Data")->Text, std::string("\0\x01\xfe\xff", 4));
}

struct TErrorCase {
  std::string Text;
  const char* Message;  // the whole message, position included
};

TEST(Converter, SyntaxErrorsNameFileLineAndColumn) {
  // Columns count from 1 and point at the offending token. In "  Left 310" the integer starts at
  // column 8. An unterminated string or binary block is reported at its opening quote or brace. An
  // odd digit count is reported at the closing brace, column 16. End-of-file errors are reported
  // at the line after the last one. The 300-character caption shows that strings may exceed 255
  // characters while property names may not.
  const std::vector<TErrorCase> cases = {
      {"", "f.lfm:1:1: 'object' expected but end of file found"},
      {"object Form1: TForm1\n",
       "f.lfm:2:1: Property name, 'object' or 'end' expected but end of file found"},
      {"object Form1: TForm1\n  object Memo1: TMemo\n  end\n",
       "f.lfm:4:1: 'end' expected but end of file found"},
      {"object Form1: TForm1\n  Left 310\nend\n", "f.lfm:2:8: '=' expected but an integer found"},
      {"object Form1: TForm1\n  Caption = 'open\nend\n", "f.lfm:2:13: Unterminated string"},
      {"object Form1: TForm1\n  Caption = #300\nend\n", "f.lfm:2:13: Character code above 255"},
      {"object Form1: TForm1\n  Caption = 'a' +\nend\n",
       "f.lfm:3:1: String expected after '+' but 'end' found"},
      {"object Form1: TForm1\n  Data = { 0G }\nend\n",
       "f.lfm:2:13: Invalid hexadecimal digit 'G' in binary data"},
      {"object Form1: TForm1\n  Data = { 0A1 }\nend\n",
       "f.lfm:2:16: Odd number of hexadecimal digits in binary data"},
      {"object Form1: TForm1\n  Data = { 0A\n", "f.lfm:2:10: Unterminated binary data"},
      {"object Form1: TForm1\n  Scale = 1.5\nend\n",
       "f.lfm:2:11: Floating-point values are not supported"},
      {"object Form1: TForm1\n  Columns = <>\nend\n", "f.lfm:2:13: Collections are not supported"},
      {"object Form1: TForm1\n  Tag = 9223372036854775808\nend\n",
       "f.lfm:2:9: Integer out of range"},
      {"object Form1: TForm1\n  Tag = 99999999999999999999\nend\n",
       "f.lfm:2:9: Integer out of range"},
      {"object Form1: TForm1\n  Tag = @\nend\n", "f.lfm:2:9: Unexpected character '@'"},
      {"object Form1: TForm1\n  Tag = )\nend\n", "f.lfm:2:9: Value expected but ')' found"},
      {"object Form1: TForm1\n  Anchors = [akTop akLeft]\nend\n",
       "f.lfm:2:20: ',' expected but 'akLeft' found"},
      {"object Form1: TForm1\n  Lines = ( 'a'\n", "f.lfm:3:1: ')' expected but end of file found"},
      {"object Form1: TForm1\n  object Memo1: TMemo\n  end\n  Left = 1\nend\n",
       "f.lfm:4:3: 'end' expected but 'Left' found"},
      {"object Form1: TForm1\nend\nobject Form2: TForm2\nend\n",
       "f.lfm:3:1: Text after the end of the root object"},
      {"object Form1: TForm1\n  Caption = '" + std::string(300, 'x') + "'\n  " +
           std::string(256, 'P') + " = 1\nend\n",
       "f.lfm:3:3: Property name longer than 255 characters"},
  };
  for (const TErrorCase& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      ConvertFormText(c.Text, "f.lfm");
      // A case that converts without throwing counts as a failure.
      ADD_FAILURE() << "no error";
    } catch (const EFormTextError& error) {
      EXPECT_EQ(std::string(error.what()), c.Message);
    }
  }
}

// Objects nested Levels deep below the root, each on a line of its own.
std::string NestedObjects(int levels) {
  std::string text = "object Form1: TForm1\n";
  for (int level = 1; level <= levels; ++level) {
    text += "object P" + std::to_string(level) + ": TPanel\n";
  }
  // Writes levels + 1 ends: one per panel and one for the root.
  for (int level = 0; level <= levels; ++level) {
    text += "end\n";
  }
  return text;
}

// One property whose value is Levels lists nested in each other.
std::string NestedLists(int levels, const std::string& before = "object Form1: TForm1\n") {
  // For 3 levels this gives "Tag = ((()))": each '(' opens a list inside the previous one, and the
  // innermost list is empty.
  return before + "  Tag = " + std::string(static_cast<std::size_t>(levels), '(') +
         std::string(static_cast<std::size_t>(levels), ')') + "\nend\n";
}

// Returns the message of the EFormTextError that the conversion throws, or "no error", so a test
// can compare a single string.
std::string ConversionError(const std::string& text) {
  try {
    ConvertFormText(text, "f.lfm");
  } catch (const EFormTextError& error) {
    return error.what();
  }
  return "no error";
}

TEST(Converter, StopsAtTheReadersNestingLimitInsteadOfExhaustingTheStack) {
  // 200 levels below the root is as deep as the reader goes, and converts.
  EXPECT_NO_THROW(ConvertFormText(NestedObjects(200), "f.lfm"));
  // The first level too deep is named at its own line and column.
  EXPECT_EQ(ConversionError(NestedObjects(201)), "f.lfm:202:1: Nested deeper than 200 levels");
  // 100000 levels fail at the same place as 201, because conversion stops at the first level that
  // is too deep.
  EXPECT_EQ(ConversionError(NestedObjects(100000)), "f.lfm:202:1: Nested deeper than 200 levels");
}

TEST(Converter, WritesListsInListsAsTheyStandHoweverDeep) {
  // A list is no level of the reader's; the converter takes them without
  // recursion, so even a hostile depth leaves the stack alone.
  for (int levels : {1, 200, 201, 100000}) {
    SCOPED_TRACE(levels);
    const auto n = static_cast<std::size_t>(levels);
    const std::string binary = ConvertFormText(NestedLists(levels), "f.lfm").Binary;
    TStreamBuilder want;
    want.Signature().Begin("TForm1", "Form1").Prop("Tag");
    // The expected value is n list-type bytes opening the lists, then n zero bytes closing them,
    // innermost first.
    want.Raw(std::string(n, static_cast<char>(TValueType::vaList))).Raw(std::string(n, '\0'));
    want.End().End();
    EXPECT_EQ(binary, want.Bytes());
  }
}

// Panels Levels - 1 deep below the root and, at level Levels, a memo with
// a list property.
std::string DeepMemo(int levels) {
  std::string text = "object Form1: TForm1\n";
  for (int level = 1; level < levels; ++level) {
    text += "object P" + std::to_string(level) + ": TPanel\n";
  }
  text += "object Memo1: TMemo\nLines.Strings = (\n'a'\n'b'\n)\nend\n";
  // Closes the panels; the root's end is appended on return.
  for (int level = 1; level < levels; ++level) {
    text += "end\n";
  }
  return text + "end\n";
}

TEST(Converter, TakesExactlyTheDepthsTheReaderTakes) {
  RegisterRecordingClasses();
  // The deepest the reader reads: an object at level 200 with a list
  // property. It converts and reads back whole.
  TTestForm root;
  ReadComponentFromBinaryStream(ConvertFormText(DeepMemo(200), "f.lfm").Binary, root);
  ASSERT_NE(root.Memo1, nullptr);
  const TPropValue* lines = root.Memo1->Last("Lines.Strings");
  ASSERT_NE(lines, nullptr);
  // The list items must arrive intact even at the deepest level.
  EXPECT_EQ(lines->Items, (std::vector<std::string>{"a", "b"}));
  int level = 0;
  // Counts parents from the memo up to the root: the memo and its 199 panel ancestors make 200.
  // Every object on this chain is a panel or the memo, and the loop casts each one to
  // TRecordingControl.
  for (TComponent* at = root.Memo1; at != &root && at != nullptr;
       at = static_cast<TRecordingControl*>(at)->Parent) {
    ++level;
  }
  EXPECT_EQ(level, 200);

  // One level deeper both refuse: the converter at the memo's line ...
  EXPECT_EQ(ConversionError(DeepMemo(201)), "f.lfm:202:1: Nested deeper than 200 levels");
  // ... and the reader the same form as a stream.
  TStreamBuilder s;
  // The root's property list is closed at once, which leaves its child list open.
  s.Signature().Begin("TForm1", "Form1").End();
  for (int depth = 1; depth <= 200; ++depth) {
    // Each panel closes its property list and leaves its child list open, so the memo lands at
    // level 201.
    s.Begin("TPanel", "P" + std::to_string(depth)).End();
  }
  s.Begin("TMemo", "Memo1").Prop("Lines.Strings").List({"a", "b"}).End().End();
  // Writes 201 markers: one per panel child list and one for the root's.
  for (int depth = 0; depth <= 200; ++depth) {
    s.End();
  }
  TTestForm deeper;
  try {
    ReadComponentFromBinaryStream(s.Bytes(), deeper);
    ADD_FAILURE() << "the reader took a memo at level 201";
  } catch (const EReadError& error) {
    // Only this substring is checked, since the reader's message may carry more text.
    EXPECT_NE(std::string(error.what()).find("Components nested deeper than 200 levels"),
              std::string::npos)
        << error.what();
  }
}

TEST(FormSource, LiteralsEscapeEverythingThatCouldChangeTheirLength) {
  // Every byte outside printable text becomes a three-digit octal escape, which cannot absorb a
  // following digit: 0xFF followed by '7' becomes \3777 and reads back as two bytes. '?' is
  // escaped as \077, so no trigraph can form, and the quote and backslash each get a backslash.
  // The input literal is split before "7" because a hex escape would swallow that digit.
  EXPECT_EQ(CppStringLiteral(std::string("TPF0\0\x06\"\\?\x7f\xff"
                                         "7",
                                         12)),
            "\"TPF0\\000\\006\\\"\\\\\\077\\177\\3777\"");
}

TEST(FormSource, RegistersTheStreamAsFivePiecesOfExactLength) {
  // Sixteen bytes with embedded zero bytes, so each piece's length must be given explicitly and
  // cannot be taken from the text.
  std::string binary("TPF0\0abcdefghij\0", 16);
  std::string source = GenerateFormSource("TForm1", binary, "Fvncserver.lfm");
  EXPECT_NE(source.find("LazarusResources().Add(\"TForm1\", \"FORMDATA\", {"), std::string::npos);
  std::size_t total = 0;
  int pieces = 0;
  // Each piece is written as std::string_view(literal, length). The number after the literal's
  // closing quote and comma is its length, and the lengths must sum to the whole stream.
  for (std::size_t at = source.find("std::string_view("); at != std::string::npos;
       at = source.find("std::string_view(", at + 1)) {
    std::size_t comma = source.find("\", ", at);
    total += std::stoul(source.substr(comma + 3));
    ++pieces;
  }
  EXPECT_EQ(pieces, kFormSourcePieces);
  EXPECT_EQ(total, binary.size());
}

}  // namespace
