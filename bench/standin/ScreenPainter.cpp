/*
 * Holds one X connection, its root window and a graphics context, and fills the whole root window
 * with a colour. The constructor rejects any screen that is not 24-bit RGB with red, green and
 * blue at bits 16, 8 and 0. With that layout, a pixel value equals the 0xRRGGBB colour a viewer
 * compares against.
 */
#include "ScreenPainter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

struct TScreenPainter::TConnection {
  Display* X = nullptr;
  Window Root = 0;
  GC Context = nullptr;

  // The context is freed before the display is closed, because it belongs to that connection.
  ~TConnection() {
    if (Context != nullptr) {
      XFreeGC(X, Context);
    }
    if (X != nullptr) {
      XCloseDisplay(X);
    }
  }
};

TScreenPainter::TScreenPainter(const std::string& DisplayName)
    : FConnection(std::make_unique<TConnection>()) {
  TConnection* connection = FConnection.get();
  connection->X = XOpenDisplay(DisplayName.c_str());
  // FConnection already exists when these throws happen, so its destructor closes any display that
  // was opened.
  if (connection->X == nullptr) {
    throw std::runtime_error("cannot open the X display " + DisplayName);
  }
  const int screen = XDefaultScreen(connection->X);
  const Visual* visual = XDefaultVisual(connection->X, screen);
  // A pixel value is then the colour itself, as the viewer reads it.
  if (XDefaultDepth(connection->X, screen) != 24 || visual->red_mask != 0xff0000 ||
      visual->green_mask != 0x00ff00 || visual->blue_mask != 0x0000ff) {
    throw std::runtime_error("the screen of " + DisplayName + " is not 24-bit RGB true colour");
  }
  connection->Root = XRootWindow(connection->X, screen);
  connection->Context = XCreateGC(connection->X, connection->Root, 0, nullptr);
  FWidth = static_cast<unsigned>(XDisplayWidth(connection->X, screen));
  FHeight = static_cast<unsigned>(XDisplayHeight(connection->X, screen));
}

TScreenPainter::~TScreenPainter() = default;

void TScreenPainter::Fill(std::uint32_t Rgb) {
  XSetForeground(FConnection->X, FConnection->Context, Rgb);
  XFillRectangle(FConnection->X, FConnection->Root, FConnection->Context, 0, 0, FWidth, FHeight);
  // XSync waits until the X server has processed the fill, so the change is on screen when Fill
  // returns.
  XSync(FConnection->X, False);
}
