/*
 * Converts the text form of a form description into the binary stream. TLexer cuts the text into
 * tokens that carry their line and column, and TFormParser reads one root object by recursive
 * descent, emitting bytes through TStreamWriter as each part is recognised. ConvertFormText
 * returns the stream, which starts with kStreamSignature, together with the root's class name. The
 * first error is thrown as EFormTextError with a file:line:column prefix. An object is written as
 * an optional flags byte, class and name short strings, properties ended by a zero byte, child
 * objects, and a closing zero byte.
 */
#include "FormText.h"

#include <cctype>
#include <cstdint>
#include <limits>
#include <vector>

#include "TypInfo.h"
#include "ValueType.h"

namespace {

// End is also the kind of a default token, which Next returns once the text is used up.
enum class TTokenKind { End, Ident, Integer, String, Binary, Symbol };

struct TToken {
  TTokenKind Kind = TTokenKind::End;
  std::string Text;             // identifier, symbol, the string's bytes or the binary bytes
  // The sign is never part of the token; SignedInteger applies it, so the magnitude can reach
  // 2^64-1 here.
  std::uint64_t Magnitude = 0;  // Integer: the unsigned value as written
  // Line and Column are 1-based and mark the token's first character.
  int Line = 1;
  int Column = 1;
};

bool IsIdentStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}
bool IsIdentPart(char c) {
  return IsIdentStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Returns -1 for anything that is not a hex digit; decimal callers reject 10 to 15 themselves.
int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// FFile keeps a reference to fileName, so the caller's string must outlive the lexer.
class TLexer {
 public:
  TLexer(std::string_view text, const std::string& fileName) : FText(text), FFile(fileName) {}

  // Gives messages such as "a.lfm:3:7: Unterminated string".
  [[noreturn]] void Fail(int line, int column, const std::string& what) const {
    throw EFormTextError(FFile + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                         what);
  }

  // Blanks are skipped before the position is recorded, so errors point at the token itself. At
  // the end of the text an End token carries the final position.
  TToken Next() {
    SkipBlanks();
    TToken token;
    token.Line = FLine;
    token.Column = FColumn;
    if (AtEnd()) {
      return token;
    }
    char c = Peek();
    if (IsIdentStart(c)) {
      token.Kind = TTokenKind::Ident;
      while (!AtEnd() && IsIdentPart(Peek())) {
        token.Text += Take();
      }
    } else if (std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '$') {
      token.Kind = TTokenKind::Integer;
      token.Magnitude = ReadNumber(token);
    } else if (c == '\'' || c == '#') {
      token.Kind = TTokenKind::String;
      token.Text = ReadString();
    } else if (c == '{') {
      token.Kind = TTokenKind::Binary;
      token.Text = ReadBinary();
    } else if (std::string_view("=:.()[],+-<>").find(c) != std::string_view::npos) {
      token.Kind = TTokenKind::Symbol;
      token.Text = std::string(1, Take());
    } else {
      Fail(FLine, FColumn, "Unexpected character '" + std::string(1, c) + "'");
    }
    return token;
  }

 private:
  bool AtEnd() const { return FPos >= FText.size(); }
  // Past the end this yields '\0', which matches none of the characters the callers look for, so
  // lookahead needs no bounds check.
  char Peek(std::size_t ahead = 0) const {
    return FPos + ahead < FText.size() ? FText[FPos + ahead] : '\0';
  }
  // Only '\n' starts a new line; a '\r' counts as one more column.
  char Take() {
    char c = FText[FPos++];
    if (c == '\n') {
      ++FLine;
      FColumn = 1;
    } else {
      ++FColumn;
    }
    return c;
  }

  void SkipBlanks() {
    while (!AtEnd() && std::isspace(static_cast<unsigned char>(Peek())) != 0) {
      Take();
    }
  }

  // Digits (or $ and hex digits) with an overflow check; a fraction is
  // rejected here, where its column is known.
  std::uint64_t ReadNumber(const TToken& token) {
    int base = 10;
    if (Peek() == '$') {
      Take();
      base = 16;
    }
    std::uint64_t value = 0;
    bool any = false;
    // In base 10 a letter ends the loop, and the check after the loop then rejects it.
    for (int digit; !AtEnd() && (digit = HexDigit(Peek())) >= 0 && (base == 16 || digit < 10);) {
      // value*base+digit stays within the maximum only if value <= (max-digit)/base. In base 10
      // with digit 5 the bound is 1844674407370955161, which gives exactly 18446744073709551615.
      if (value > (std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(digit)) /
                      static_cast<std::uint64_t>(base)) {
        Fail(token.Line, token.Column, "Integer out of range");
      }
      value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
      any = true;
      Take();
    }
    // A decimal number always starts with a digit, so only a bare '$' can get here.
    if (!any) {
      Fail(token.Line, token.Column, "Hexadecimal digits expected after '$'");
    }
    // "1.5" is rejected. A '.' not followed by a digit is left to be read as a symbol.
    if (Peek() == '.' && std::isdigit(static_cast<unsigned char>(Peek(1))) != 0) {
      Fail(token.Line, token.Column, "Floating-point values are not supported");
    }
    // Catches trailing letters, as in "12px" or "$FFg", and reports the column of the offending
    // character.
    if (IsIdentPart(Peek())) {
      Fail(FLine, FColumn, "Unexpected character '" + std::string(1, Peek()) + "' in a number");
    }
    return value;
  }

  // Quoted parts and #nn character codes, written next to each other.
  std::string ReadString() {
    std::string bytes;
    // Adjacent parts are joined, so 'ab'#13#10'c' gives a, b, CR, LF, c.
    while (!AtEnd() && (Peek() == '\'' || Peek() == '#')) {
      int line = FLine;
      int column = FColumn;
      if (Take() == '\'') {
        for (;;) {
          // A quoted part may not span lines.
          if (AtEnd() || Peek() == '\n' || Peek() == '\r') {
            Fail(line, column, "Unterminated string");
          }
          char c = Take();
          // A doubled quote stands for one quote, so 'it''s' gives it's; a single quote closes the
          // part.
          if (c == '\'') {
            if (Peek() != '\'') {
              break;
            }
            Take();
          }
          bytes += c;
        }
      } else {
        // #65 is decimal and #$41 is hex.
        int base = 10;
        if (Peek() == '$') {
          Take();
          base = 16;
        }
        unsigned code = 0;
        bool any = false;
        for (int digit;
             !AtEnd() && (digit = HexDigit(Peek())) >= 0 && (base == 16 || digit < 10);) {
          code = code * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
          // Checked after each digit, so a long run of digits cannot overflow code. #255 passes
          // and #256 fails; #0 adds a NUL byte.
          if (code > 255) {
            Fail(line, column, "Character code above 255");
          }
          any = true;
          Take();
        }
        if (!any) {
          Fail(line, column, "Character code expected after '#'");
        }
        bytes += static_cast<char>(code);
      }
    }
    return bytes;
  }

  // Reads hex pairs between braces, allowing whitespace between any two digits. Both {0A FF} and
  // {0 A FF} give 0x0A 0xFF. high holds a pending first digit, or -1 when none is pending.
  std::string ReadBinary() {
    int line = FLine;
    int column = FColumn;
    Take();  // {
    std::string bytes;
    int high = -1;
    for (;;) {
      if (AtEnd()) {
        // Reported at the opening brace, since the text has ended.
        Fail(line, column, "Unterminated binary data");
      }
      char c = Peek();
      if (c == '}') {
        if (high >= 0) {
          Fail(FLine, FColumn, "Odd number of hexadecimal digits in binary data");
        }
        Take();
        return bytes;
      }
      if (std::isspace(static_cast<unsigned char>(c)) != 0) {
        Take();
        continue;
      }
      int digit = HexDigit(c);
      if (digit < 0) {
        Fail(FLine, FColumn,
             "Invalid hexadecimal digit '" + std::string(1, c) + "' in binary data");
      }
      Take();
      if (high < 0) {
        high = digit;
      } else {
        bytes += static_cast<char>(high * 16 + digit);
        high = -1;
      }
    }
  }

  std::string_view FText;
  const std::string& FFile;
  std::size_t FPos = 0;
  int FLine = 1;
  int FColumn = 1;
};

// Appends everything to one string. Little writes the low byte first, so Little(0x1234, 2) gives
// 34 12.
class TStreamWriter {
 public:
  void Byte(std::uint8_t value) { FOut += static_cast<char>(value); }
  void Type(TValueType type) { Byte(static_cast<std::uint8_t>(type)); }
  void Little(std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
      Byte(static_cast<std::uint8_t>(value >> (8 * i)));
    }
  }
  void Raw(std::string_view bytes) { FOut += bytes; }
  void ShortString(std::string_view text) {
    // One byte holds the length, so callers check text against 255 first.
    Byte(static_cast<std::uint8_t>(text.size()));
    Raw(text);
  }
  void Integer(std::int64_t value) {
    // Picks the smallest width that holds the value. 100 becomes vaInt8 64, 200 becomes vaInt16 C8
    // 00, and -1 becomes vaInt8 FF.
    if (value >= -128 && value <= 127) {
      Type(TValueType::vaInt8);
      Little(static_cast<std::uint64_t>(value), 1);
    } else if (value >= -32768 && value <= 32767) {
      Type(TValueType::vaInt16);
      Little(static_cast<std::uint64_t>(value), 2);
    } else if (value >= std::numeric_limits<std::int32_t>::min() &&
               value <= std::numeric_limits<std::int32_t>::max()) {
      Type(TValueType::vaInt32);
      Little(static_cast<std::uint64_t>(value), 4);
    } else {
      Type(TValueType::vaInt64);
      Little(static_cast<std::uint64_t>(value), 8);
    }
  }
  // Returned by reference so that Parse can move the finished stream out.
  std::string& Out() { return FOut; }

 private:
  std::string FOut;
};

// Reads with one token of lookahead in FToken; the constructor fetches the first token. Parse
// moves the stream out, so it is meant for one call.
class TFormParser {
 public:
  TFormParser(std::string_view text, const std::string& fileName) : FLexer(text, fileName) {
    Advance();
  }

  TConvertedForm Parse() {
    TConvertedForm form;
    FWriter.Raw(kStreamSignature);
    form.ClassName = ParseObject();
    // Anything after the root's 'end' is an error, including a second object.
    if (FToken.Kind != TTokenKind::End) {
      Fail(FToken, "Text after the end of the root object");
    }
    form.Binary = std::move(FWriter.Out());
    return form;
  }

 private:
  [[noreturn]] void Fail(const TToken& at, const std::string& what) const {
    FLexer.Fail(at.Line, at.Column, what);
  }

  void Advance() { FToken = FLexer.Next(); }

  // Objects descend by recursion. They are counted as the reader counts
  // them (the root at level 0, its children at 1, and kMaxNesting as the
  // deepest), so that the converter takes exactly the forms the reader
  // does, and a hostile text cannot exhaust the stack. Lists are no level:
  // the reader counts none, and they are parsed without recursion. Held for
  // one object's parse.
  class TNestingGuard {
   public:
    explicit TNestingGuard(TFormParser& parser) : FParser(parser) {
      // FDepth starts at -1, so the root stands at 0. A throw here skips this guard's destructor,
      // but the exception ends the whole parse.
      if (++FParser.FDepth > kMaxNesting) {
        FParser.Fail(FParser.FToken,
                     "Nested deeper than " + std::to_string(kMaxNesting) + " levels");
      }
    }
    ~TNestingGuard() { --FParser.FDepth; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;

   private:
    TFormParser& FParser;
  };

  bool IsSymbol(const char* symbol) const {
    return FToken.Kind == TTokenKind::Symbol && FToken.Text == symbol;
  }
  bool IsKeyword(const char* word) const {
    return FToken.Kind == TTokenKind::Ident && SameText(FToken.Text, word);
  }
  bool AtObject() const {
    return IsKeyword("object") || IsKeyword("inherited") || IsKeyword("inline");
  }

  // Names a token for error messages; "?" is only reached by a value outside the enum.
  static std::string Describe(const TToken& token) {
    switch (token.Kind) {
      case TTokenKind::End:
        return "end of file";
      case TTokenKind::Ident:
        return "'" + token.Text + "'";
      case TTokenKind::Integer:
        return "an integer";
      case TTokenKind::String:
        return "a string";
      case TTokenKind::Binary:
        return "binary data";
      case TTokenKind::Symbol:
        return "'" + token.Text + "'";
    }
    return "?";
  }

  void Expect(const char* symbol) {
    if (!IsSymbol(symbol)) {
      Fail(FToken, std::string("'") + symbol + "' expected but " + Describe(FToken) + " found");
    }
    Advance();
  }

  std::string ExpectIdent(const char* what) {
    if (FToken.Kind != TTokenKind::Ident) {
      Fail(FToken, std::string(what) + " expected but " + Describe(FToken) + " found");
    }
    std::string text = FToken.Text;
    Advance();
    return text;
  }

  // name ('.' name)*, as one short string
  std::string DottedName(const char* what) {
    TToken first = FToken;
    std::string name = ExpectIdent(what);
    while (IsSymbol(".")) {
      Advance();
      name += "." + ExpectIdent("Identifier");
    }
    CheckShort(first, name, what);
    return name;
  }

  void CheckShort(const TToken& at, const std::string& text, const char* what) const {
    if (text.size() > 255) {
      Fail(at, std::string(what) + " longer than 255 characters");
    }
  }

  // Accepts "object Name: TClass" or "object TClass". In the second form the only identifier is
  // the class and the name stays empty.
  std::string ParseObject() {
    TNestingGuard level(*this);
    if (!AtObject()) {
      Fail(FToken, "'object' expected but " + Describe(FToken) + " found");
    }
    std::uint8_t flags = 0;
    if (IsKeyword("inherited")) {
      flags |= ffInherited;
    } else if (IsKeyword("inline")) {
      flags |= ffInline;
    }
    Advance();
    TToken first = FToken;
    std::string name = ExpectIdent("Component name");
    std::string className;
    if (IsSymbol(":")) {
      Advance();
      TToken classToken = FToken;
      className = ExpectIdent("Class name");
      CheckShort(classToken, className, "Class name");
    } else {
      className = std::move(name);
      // A moved-from string has no specified contents, so it is cleared before being written as
      // the empty name.
      name.clear();
    }
    CheckShort(first, name, "Component name");
    bool hasPosition = false;
    std::int64_t position = 0;
    if (IsSymbol("[")) {
      Advance();
      TToken at = FToken;
      // The child position must lie between 0 and the 32-bit maximum; the error points at its
      // first token.
      position = SignedInteger();
      if (position < 0 || position > std::numeric_limits<std::int32_t>::max()) {
        Fail(at, "Child position out of range");
      }
      hasPosition = true;
      flags |= ffChildPos;
      Expect("]");
    }
    // The flags byte is written only when the object is inherited, inline or has a position, and
    // the position follows it at once as an integer.
    if (flags != 0) {
      FWriter.Byte(static_cast<std::uint8_t>(kFilerFlagsMask | flags));
      if (hasPosition) {
        FWriter.Integer(position);
      }
    }
    FWriter.ShortString(className);
    FWriter.ShortString(name);
    // Properties come before children. A property after a child reaches the 'end' check below and
    // fails there.
    while (!AtObject() && !IsKeyword("end")) {
      if (FToken.Kind != TTokenKind::Ident) {
        Fail(FToken,
             "Property name, 'object' or 'end' expected but " + Describe(FToken) + " found");
      }
      FWriter.ShortString(DottedName("Property name"));
      Expect("=");
      ParseValue();
    }
    // This zero ends the property list, even an empty one; the second zero below ends the list of
    // children.
    FWriter.Byte(0);
    while (AtObject()) {
      ParseObject();
    }
    if (!IsKeyword("end")) {
      Fail(FToken, "'end' expected but " + Describe(FToken) + " found");
    }
    Advance();
    FWriter.Byte(0);
    return className;
  }

  // The sign and the number are separate tokens, so blanks may stand between them. The magnitude
  // may be at most 2^63-1, or 2^63 when negative.
  std::int64_t SignedInteger() {
    bool negative = false;
    TToken at = FToken;
    if (IsSymbol("-") || IsSymbol("+")) {
      negative = IsSymbol("-");
      Advance();
    }
    if (FToken.Kind != TTokenKind::Integer) {
      Fail(FToken, "Integer expected but " + Describe(FToken) + " found");
    }
    std::uint64_t magnitude = FToken.Magnitude;
    std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The error points at the sign when there is one.
    if (magnitude > limit + (negative ? 1 : 0)) {
      Fail(at, "Integer out of range");
    }
    Advance();
    if (negative) {
      // 9223372036854775808 has no positive int64 value, so the minimum is returned directly
      // instead of being negated.
      return magnitude == limit + 1 ? std::numeric_limits<std::int64_t>::min()
                                    : -static_cast<std::int64_t>(magnitude);
    }
    return static_cast<std::int64_t>(magnitude);
  }

  void ParseValue() {
    switch (FToken.Kind) {
      case TTokenKind::Integer:
        FWriter.Integer(SignedInteger());
        return;
      case TTokenKind::String:
        WriteString(ParseString());
        return;
      case TTokenKind::Binary:
        FWriter.Type(TValueType::vaBinary);
        // Binary data is written as a 4-byte little-endian length followed by the bytes.
        if (FToken.Text.size() > std::numeric_limits<std::uint32_t>::max()) {
          Fail(FToken, "Binary data too long");
        }
        FWriter.Little(FToken.Text.size(), 4);
        FWriter.Raw(FToken.Text);
        Advance();
        return;
      case TTokenKind::Ident:
        if (IsKeyword("true") || IsKeyword("false") || IsKeyword("nil")) {
          FWriter.Type(IsKeyword("true")    ? TValueType::vaTrue
                       : IsKeyword("false") ? TValueType::vaFalse
                                            : TValueType::vaNil);
          Advance();
        } else {
          // Any other identifier, dotted or not, is written as a vaIdent short string.
          FWriter.Type(TValueType::vaIdent);
          FWriter.ShortString(DottedName("Identifier"));
        }
        return;
      case TTokenKind::Symbol:
        if (IsSymbol("-") || IsSymbol("+")) {
          FWriter.Integer(SignedInteger());
        } else if (IsSymbol("(")) {
          ParseList();
        } else if (IsSymbol("[")) {
          ParseSet();
        } else if (IsSymbol("<")) {
          Fail(FToken, "Collections are not supported");
        } else {
          Fail(FToken, "Value expected but " + Describe(FToken) + " found");
        }
        return;
      case TTokenKind::End:
        // Fail does not return, so this case cannot fall out of the switch.
        Fail(FToken, "Value expected but end of file found");
    }
  }

  // Joins 'ab' + 'cd' into "abcd"; each '+' must be followed by a string.
  std::string ParseString() {
    std::string text = FToken.Text;
    Advance();
    while (IsSymbol("+")) {
      Advance();
      if (FToken.Kind != TTokenKind::String) {
        Fail(FToken, "String expected after '+' but " + Describe(FToken) + " found");
      }
      text += FToken.Text;
      Advance();
    }
    return text;
  }

  void WriteString(const std::string& text) {
    // Up to 255 bytes the value is a vaString with a length byte. Longer values are a vaLString
    // with a 4-byte length.
    if (text.size() <= 255) {
      FWriter.Type(TValueType::vaString);
      FWriter.ShortString(text);
    } else {
      FWriter.Type(TValueType::vaLString);
      FWriter.Little(text.size(), 4);
      FWriter.Raw(text);
    }
  }

  // A list holds values, and a value may be a list again. The reader takes
  // lists of strings only, but the text form allows any, which are written
  // as they stand; a loop over the open lists instead of a recursion keeps
  // the stack the same however deep they go.
  void ParseList() {
    // open counts the unclosed lists, and the first token is always '(' so it starts at 1. Items
    // need no commas. ('a' ('b') 'c') writes vaList, a, vaList, b, 0, c, 0.
    int open = 0;
    do {
      if (IsSymbol("(")) {
        Advance();
        FWriter.Type(TValueType::vaList);
        ++open;
      } else if (IsSymbol(")")) {
        Advance();
        FWriter.Byte(0);
        --open;
      } else if (FToken.Kind == TTokenKind::End) {
        Fail(FToken, "')' expected but end of file found");
      } else {
        ParseValue();  // not a list: those are taken above
      }
    } while (open > 0);
  }

  // [a, b] writes vaSet, "a", "b" and 0, while [] writes vaSet and 0. A trailing comma fails in
  // ExpectIdent.
  void ParseSet() {
    Advance();  // [
    FWriter.Type(TValueType::vaSet);
    if (!IsSymbol("]")) {
      for (;;) {
        TToken at = FToken;
        std::string member = ExpectIdent("Set member");
        CheckShort(at, member, "Set member");
        FWriter.ShortString(member);
        if (IsSymbol("]")) {
          break;
        }
        Expect(",");
      }
    }
    // Steps past the closing ']', which the loop leaves as the current token.
    Advance();
    FWriter.Byte(0);
  }

  TLexer FLexer;
  TToken FToken;
  TStreamWriter FWriter;
  int FDepth = -1;  // the root object stands at level 0, as in the reader
};

}  // namespace

// Each call parses with a fresh parser. On an error the exception propagates and no partial stream
// is returned.
TConvertedForm ConvertFormText(std::string_view Text, const std::string& FileName) {
  return TFormParser(Text, FileName).Parse();
}
