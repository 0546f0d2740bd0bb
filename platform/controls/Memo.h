#pragma once

// TMemo: a multi-line text box, here used read-only as a log.
//
// The lines are a model of their own (TStrings) holding the exact bytes of
// each line; the widget shows them, with a visible stand-in for bytes it
// cannot show on one line (NUL, CR, LF). Appending a line costs the same
// whatever the number of lines already held. The model changes at once; the
// screen follows at the next turn of the event loop (or UpdateDisplay).
//
// Read-only, the box refuses every edit, whatever its road (keys, or an
// assistive technology through the accessibility interface): the document
// is shown from the lines again at once.
//
// The view follows the newest line: when the screen takes new lines and the
// view stands at its end at that moment, it scrolls to the new end; when the
// person has scrolled up to read, it stays where it is.

#include <string>
#include <vector>

#include "Control.h"

class QPlainTextEdit;
class TMemo;

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TScrollStyle {
  ssNone,
  ssHorizontal,
  ssVertical,
  ssBoth,
  ssAutoHorizontal,
  ssAutoVertical,
  ssAutoBoth
};

// The lines of a memo.
class TStrings {
 public:
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;

  // Appends Line as the new last line.
  void Add(std::string Line);
  // Removes every line: Count() becomes 0.
  void Clear();
  // Replaces all lines.
  void Assign(const std::vector<std::string>& Lines);
  int Count() const { return static_cast<int>(FLines.size()); }
  // The line at Index, byte for byte; Index out of range raises Exception.
  const std::string& Strings(int Index) const;
  const std::string& operator[](int Index) const { return Strings(Index); }
  // The lines joined, each followed by a line feed.
  std::string Text() const;

 private:
  friend class TMemo;
  explicit TStrings(TMemo& memo) : FMemo(memo) {}
  TMemo& FMemo;
  std::vector<std::string> FLines;
};

class TMemo : public TControl {
 public:
  explicit TMemo(TComponent* AOwner);

  // Starts with the lines as stored in the description: one empty line.
  TStrings& Lines() { return FLines; }
  const TStrings& Lines() const { return FLines; }

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool ReadOnly() const;
  void SetReadOnly(bool Value);
  // ssAutoVertical: a vertical scroll bar only when the lines do not fit, no
  // horizontal one (long lines wrap).
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);

  // Brings the widget up to date with the lines now.
  void UpdateDisplay();

  bool CanFocus() const override { return true; }

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

 private:
  friend class TStrings;
  void DisplayAppended();
  void DisplayReset();
  // Shows every line anew, in place of whatever the document holds.
  void Redisplay();

  QPlainTextEdit* FEdit;
  TStrings FLines;
  TAlignment FAlignment = TAlignment::taLeftJustify;
  TScrollStyle FScrollBars = TScrollStyle::ssNone;
  std::size_t FDisplayed = 0;  // lines of the model the document shows
  bool FFlushPending = false;
  bool FShowing = false;  // the memo itself is changing the document
};
