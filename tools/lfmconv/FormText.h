#pragma once

// The text form of a component description, converted to the binary
// component stream ("TPF0") that the form reader reads at run time.
//
// The text form is the component library's usual one:
//
//   object Form1: TForm1
//     Left = 310
//     Caption = 'Korvalen' + ' Remote Help'#33
//     HorzScrollBar.Page = 453
//     Lines.Strings = (
//       ''
//     )
//     Icon.Data = { 0A0B0C }
//     Anchors = [akTop, akLeft]
//     object Memo1: TMemo
//       ReadOnly = True
//     end
//   end
//
// Values: integers (decimal or $hex, optionally signed) are written in the
// smallest integer kind that holds them; strings ('' doubles a quote, #nn or
// #$nn gives one byte, adjacent parts and '+' join) as short strings up to
// 255 bytes, long strings beyond; True, False and nil by their own kinds;
// other identifiers (dotted ones too) as identifiers; ( ... ) as a list of
// values, lists within it too, to any depth; [ a, b ] as a set; { hex } as
// binary data. A component may begin with object, inherited or inline and
// may carry a child position [n]. Components nest as deep as the reader
// takes them: the root's children at level 1, down to level kMaxNesting
// (ValueType.h); one deeper is an error ("Nested deeper than 200 levels").

#include <stdexcept>
#include <string>
#include <string_view>

// A syntax error; the message begins with "file:line:column: ".
class EFormTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TConvertedForm {
  std::string ClassName;  // the root component's class: the resource's name
  std::string Binary;     // the whole stream, signature included
};

// Converts Text; FileName only labels the error messages.
TConvertedForm ConvertFormText(std::string_view Text, const std::string& FileName);
