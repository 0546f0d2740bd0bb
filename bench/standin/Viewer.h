#pragma once

// The benchmark's viewer: an RFB client joined to a server through the
// test repeater, which keeps the server's framebuffer as the updates paint
// it and tells when the screen shows a colour. One request at a time, as
// an ordinary viewer has: Request asks, the reads take what comes.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "RfbClient.h"

class TViewer {
 public:
  using TClock = std::chrono::steady_clock;

  // Joins ID Digits at the repeater's viewer port on 127.0.0.1, completes
  // the handshake and asks for Encodings (with cursor shapes apart, so
  // that the server does not paint the pointer into the pixels). The
  // framebuffer must hold a Width x Height screen. Every read waits at
  // most TimeoutMs; ENet on any failure.
  TViewer(std::uint16_t Port, const std::string& Digits, const std::vector<TEncoding>& Encodings,
          unsigned Width, unsigned Height, long TimeoutMs);

  // An incremental update request for the whole framebuffer; with Full,
  // the whole framebuffer is asked for as it is.
  void Request(bool Full = false);

  // Reads one update; the number of pixel rectangles it painted (none for
  // an update of the cursor's shape alone).
  std::size_t ReadUpdate();

  // Reads updates, asking again after each, until the whole screen shows
  // Rgb (0xRRGGBB): the moment the update that completed it had been read.
  // A request must be outstanding; none is once it returns. ENet when the
  // screen has not turned to Rgb by Deadline.
  TClock::time_point WaitForColour(std::uint32_t Rgb, TClock::time_point Deadline);

 private:
  bool ScreenIs(std::uint32_t Rgb) const;

  TRfbClient FClient;
  TServerInit FInit;
  TFrame FFrame;
  unsigned FWidth;
  unsigned FHeight;
};
