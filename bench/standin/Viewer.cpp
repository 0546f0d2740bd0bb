/*
 * Joins a server through the repeater and keeps a copy of its framebuffer. The initializers run in
 * declaration order: the connection, then the handshake that sizes FFrame. Request, ReadUpdate and
 * WaitForColour alternate requests and reads one at a time. ScreenIs checks only the top-left
 * Width by Height area of the framebuffer.
 */
#include "Viewer.h"

#include <algorithm>
#include <cstdio>

#include "Net.h"

TViewer::TViewer(std::uint16_t Port, const std::string& Digits,
                 const std::vector<TEncoding>& Encodings, unsigned Width, unsigned Height,
                 long TimeoutMs)
    : FClient(JoinThroughRepeater("127.0.0.1", Port, Digits, TimeoutMs), TimeoutMs),
      FInit(FClient.Handshake()),
      FFrame(FInit.Width, FInit.Height),
      FWidth(Width),
      FHeight(Height) {
  // A server may keep more than the screen in its framebuffer (x11vnc's
  // pixel cache below it), never less.
  if (FInit.Width < Width || FInit.Height < Height) {
    throw ENet("the server's framebuffer is " + std::to_string(FInit.Width) + "x" +
               std::to_string(FInit.Height) + ", smaller than the screen");
  }
  // RichCursor is always added, so cursor shapes arrive apart from the pixels.
  std::vector<TEncoding> asked = Encodings;
  asked.push_back(TEncoding::RichCursor);
  FClient.AskFor(asked);
}

void TViewer::Request(bool Full) {
  // The request is incremental unless Full is given.
  FClient.RequestUpdate(!Full, FInit.Width, FInit.Height);
}

std::size_t TViewer::ReadUpdate() {
  return FClient.ReadUpdate(FFrame).size();
}

TViewer::TClock::time_point TViewer::WaitForColour(std::uint32_t Rgb, TClock::time_point Deadline) {
  for (;;) {
    ReadUpdate();
    // Taken before the screen is looked at, which costs a pass over it.
    const TClock::time_point read = TClock::now();
    if (ScreenIs(Rgb)) {
      return read;
    }
    // The deadline is checked only after a read, so the wait can overrun it by up to one read's
    // timeout.
    if (read >= Deadline) {
      char colour[16];
      std::snprintf(colour, sizeof colour, "#%06x", Rgb);
      throw ENet(std::string("the viewer's screen did not turn ") + colour + " in time");
    }
    // Another request is made only when the screen is not yet the colour, which leaves none
    // outstanding on return.
    Request();
  }
}

bool TViewer::ScreenIs(std::uint32_t Rgb) const {
  for (unsigned y = 0; y < FHeight; ++y) {
    // Rows advance by the framebuffer's width, not the screen's. With a 1920-wide framebuffer and
    // a 1280-wide screen, row y starts at y*1920 and only its first 1280 pixels are compared.
    const auto row =
        FFrame.Pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * FFrame.Width);
    if (!std::all_of(row, row + FWidth, [Rgb](std::uint32_t Pixel) { return Pixel == Rgb; })) {
      return false;
    }
  }
  return true;
}
