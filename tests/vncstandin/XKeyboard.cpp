/*
 * Implements TXKeyboard over one Xlib connection, opened by the constructor and closed by the
 * destructor. Each query sends a request and reads the server's answer.
 */
#include "XKeyboard.h"

#include <X11/Xlib.h>

#include <stdexcept>

namespace standin {

TXKeyboard::TXKeyboard(const std::string& Name) : FDisplay(::XOpenDisplay(Name.c_str())) {
  if (FDisplay == nullptr) {
    throw std::runtime_error("cannot open the X display " + Name);
  }
}

TXKeyboard::~TXKeyboard() {
  ::XCloseDisplay(FDisplay);
}

int TXKeyboard::KeycodesHolding(unsigned long Keysym) const {
  int low = 0, high = 0, perKeycode = 0;
  ::XDisplayKeycodes(FDisplay, &low, &high);
  // Fetches the whole mapping in one request, from the lowest to the highest keycode, with
  // perKeycode keysyms per keycode.
  KeySym* map =
      ::XGetKeyboardMapping(FDisplay, static_cast<KeyCode>(low), high - low + 1, &perKeycode);
  int count = 0;
  // A null mapping skips the loop, so the count is 0.
  for (int code = 0; map != nullptr && code <= high - low; ++code) {
    for (int level = 0; level < perKeycode; ++level) {
      if (map[code * perKeycode + level] == Keysym) {
        ++count;
        // Each keycode counts once, however many of its levels hold the keysym.
        break;
      }
    }
  }
  ::XFree(map);
  return count;
}

bool TXKeyboard::AutoRepeatOn() const {
  XKeyboardState state{};
  ::XGetKeyboardControl(FDisplay, &state);
  return state.global_auto_repeat == AutoRepeatModeOn;
}

}  // namespace standin
