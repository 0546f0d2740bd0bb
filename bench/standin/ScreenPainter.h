#pragma once

// Whole-screen fills of the root window of one X display, through an X
// connection of its own: the change a benchmark shows a VNC server.

#include <cstdint>
#include <memory>
#include <string>

class TScreenPainter {
 public:
  // Connects to Display, whose screen must be 24-bit true colour with red,
  // green and blue at bits 16, 8 and 0; std::runtime_error otherwise.
  explicit TScreenPainter(const std::string& Display);
  ~TScreenPainter();
  TScreenPainter(const TScreenPainter&) = delete;
  TScreenPainter& operator=(const TScreenPainter&) = delete;

  unsigned Width() const { return FWidth; }
  unsigned Height() const { return FHeight; }

  // Fills the whole root window with Rgb (0xRRGGBB) and returns once the X
  // server has done it (XSync), so that the change is on the screen.
  void Fill(std::uint32_t Rgb);

 private:
  struct TConnection;  // Xlib's types stay out of this header
  std::unique_ptr<TConnection> FConnection;
  unsigned FWidth = 0;
  unsigned FHeight = 0;
};
