#pragma once

// What x11vnc may change of an X display's keyboard, read through Xlib
// (built only where Xlib is found: ZUDIDO_TEST_XLIB). One connection, made
// before x11vnc runs and kept: each question is a request answered by the
// server, so nothing cached can hide a change. (A test that opened a
// connection per question, hundreds a second while x11vnc grabbed the
// server on its way out, saw Xvfb refuse some and never serve one.)

#include <memory>
#include <string>

struct _XDisplay;

namespace standin {

constexpr unsigned long KEuroSign = 0x20ac;  // a keysym the keymap of Xvfb lacks

class TXKeyboard {
 public:
  // Throws std::runtime_error when the display Name cannot be opened.
  explicit TXKeyboard(const std::string& Name);
  ~TXKeyboard();
  TXKeyboard(const TXKeyboard&) = delete;
  TXKeyboard& operator=(const TXKeyboard&) = delete;

  // The keycodes of the keyboard mapping that hold Keysym at any level, as
  // "xmodmap -pke" lists them.
  int KeycodesHolding(unsigned long Keysym) const;

  // The keyboard's auto-repeat, as "xset q" shows it.
  bool AutoRepeatOn() const;

 private:
  _XDisplay* FDisplay;
};

}  // namespace standin
