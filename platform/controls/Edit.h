#pragma once

// TEdit: a one-line text box with a key filter.
//
// Typed keys: each typed character goes to OnKeyPress as one byte, by
// reference (for a character outside ASCII its first UTF-8 byte). Byte 0
// drops the key. Otherwise the box takes the character (or the character
// the handler put in its place) within MaxLength and CharCase. Control
// characters (backspace is 8) go through the handler too and then act as
// they normally do; they never become text. Delete, though Qt gives it the
// text 0x7F, is an editing key like Home, End and the arrows: it never
// reaches OnKeyPress and deletes as usual.
//
// A key that carries several characters at once (input methods, some
// keyboard layouts) hands every byte of its text to OnKeyPress in turn. The
// box takes, in order and within MaxLength and CharCase, each one-byte
// character the handler lets through (or the byte put in its place), and
// each character of several bytes whose every byte the handler left as it
// was. Control characters in such a text reach the handler but neither
// become text nor act: a Backspace or line feed there edits nothing.
//
// Text that arrives without a typed key is offered to OnKeyPress byte by
// byte and taken whole only when the handler leaves every byte as it is;
// when it drops or changes any byte, or the text holds a control character,
// the box stays as it was. That holds for every road: pasted, dropped or
// committed by an input method; set through the accessibility interface
// (a screen reader's or dictation tool's SetTextContents, InsertText); set
// by code (SetText, the stored Text, or the Qt widget's own setText and
// insert); brought back by undo or redo. Of a change the box did not make
// itself only what it adds is offered (a deletion offers nothing). So a
// filter that lets only digits through keeps the box digits-only whatever
// way its text is set, and within MaxLength and CharCase on each road.

#include <string>

#include "Control.h"
#include "Events.h"

class QString;
class TEditWidget;

enum class TEditCharCase { ecNormal, ecUppercase, ecLowercase };

class TEdit : public TControl {
 public:
  explicit TEdit(TComponent* AOwner);

  // The box's contents, UTF-8; empty when the box is empty.
  std::string Text() const;
  // Replaces the contents, converted to CharCase and cut to MaxLength.
  // Raises Exception ("Text "<Value>" refused by the box's key filter"),
  // the box left as it was, when the filter refuses Value (see above).
  void SetText(const std::string& Value);

  TEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase Value);
  // The most characters the box takes; 0 for no limit.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int Value);

  TKeyPressEvent OnKeyPress;

  bool CanFocus() const override { return true; }

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

 private:
  friend class TEditWidget;
  // Hands Key to OnKeyPress; false when the handler raised (the key is then
  // dropped).
  bool KeyPress(char& Key);
  // The text that the characters of one key's Text become (see above).
  QString TypedText(const QString& Text);
  // Whether text that came without a typed key may go in (see above).
  bool AcceptsText(const std::string& Text);
  QString Cased(const QString& Value) const;
  // Judges a change of the widget's text that the box did not make itself.
  void TextChanged(const QString& Text);

  TEditWidget* FEdit;
  std::string FHeld;     // the text as the box last took it
  bool FTaking = false;  // the box is putting in text it has judged
  TEditCharCase FCharCase = TEditCharCase::ecNormal;
  int FMaxLength = 0;
};
