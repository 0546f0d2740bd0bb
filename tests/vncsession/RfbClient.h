#pragma once

// The client side of RFB (3.3, 3.7 and 3.8) as far as the tests and the
// benchmarks need it: the handshake with security type None, one whole
// frame in Raw encoding, and updates one at a time in Raw or RRE. Every
// read waits at most TimeoutMs; every failure raises ENet with a message
// that says what the server did.

#include <cstdint>
#include <string>
#include <vector>

#include "FileDescriptor.h"

// Connects to a repeater's viewer port, checks its "RFB 000.000\n" and sends
// the ID block for Digits. The socket is then the way to the server.
TFileDescriptor JoinThroughRepeater(const std::string& Host, std::uint16_t Port,
                                    const std::string& Digits, long TimeoutMs);

struct TServerInit {
  std::uint16_t Width = 0;
  std::uint16_t Height = 0;
  std::string Name;
};

// The encodings the client reads, by their RFB numbers; RichCursor is the
// pseudo-encoding by which a server sends the cursor's shape apart from
// the pixels (read and dropped) instead of painting it into them.
enum class TEncoding : std::int32_t { Raw = 0, RRE = 2, RichCursor = -239 };

// The framebuffer as far as updates have painted it: one 0x00RRGGBB value
// per pixel, row after row; black where nothing has come yet.
struct TFrame {
  TFrame(std::uint16_t AWidth, std::uint16_t AHeight)
      : Width(AWidth), Height(AHeight), Pixels(std::size_t{AWidth} * AHeight, 0) {}

  std::uint32_t At(unsigned X, unsigned Y) const { return Pixels[std::size_t{Y} * Width + X]; }

  std::uint16_t Width;
  std::uint16_t Height;
  std::vector<std::uint32_t> Pixels;
};

// One rectangle of pixels an update painted.
struct TRect {
  std::uint16_t X = 0;
  std::uint16_t Y = 0;
  std::uint16_t W = 0;
  std::uint16_t H = 0;
};

class TRfbClient {
 public:
  TRfbClient(TFileDescriptor Socket, long TimeoutMs);

  // ProtocolVersion, security type None, SecurityResult where the version
  // has one, ClientInit (shared) and ServerInit.
  TServerInit Handshake();

  // Asks for 32-bit true colour (little endian, red at bit 16) in Raw and a
  // full update, and reads updates (asking again incrementally) until every
  // pixel of the Width x Height frame has come at least once. Returns the
  // frame as RGB bytes, row after row.
  std::vector<std::uint8_t> ReadFullFrame(std::uint16_t Width, std::uint16_t Height);

  // SetPixelFormat (the true colour of ReadFullFrame) and SetEncodings with
  // Encodings, most wanted first; the server may use any of them.
  void AskFor(const std::vector<TEncoding>& Encodings);

  // A FramebufferUpdateRequest for the whole Width x Height frame.
  void RequestUpdate(bool Incremental, std::uint16_t Width, std::uint16_t Height);

  // Reads server messages until one FramebufferUpdate has been read whole
  // (skipping bells, cut text and colour map entries on the way), paints
  // its rectangles into Frame and returns them in the order they came.
  // Cursor shapes are read and dropped. Raises ENet for an encoding not
  // asked for, a rectangle outside Frame, a subrectangle outside its
  // rectangle or a change of the desktop's size.
  std::vector<TRect> ReadUpdate(TFrame& Frame);

  // Sends a KeyEvent: the key of Keysym pressed (Down) or released.
  void SendKey(std::uint32_t Keysym, bool Down);

  // Reads and throws away what comes for Milliseconds, or until the server
  // closes the connection.
  void Hold(long Milliseconds);

 private:
  void Read(void* Buffer, std::size_t Count, const char* What);
  std::uint8_t ReadU8(const char* What);
  std::uint16_t ReadU16(const char* What);
  std::uint32_t ReadU32(const char* What);
  std::string ReadString(const char* What);
  std::uint32_t ReadPixel(const char* What);
  void Write(const std::vector<std::uint8_t>& Bytes, const char* What);
  [[noreturn]] void Refused(const char* When);
  void ReadRaw(const TRect& Rect, TFrame& Frame);
  void ReadRre(const TRect& Rect, TFrame& Frame);
  // "Raw" or "Raw or RRE": the pixel encodings asked for, for a message.
  std::string AskedNames() const;

  TFileDescriptor FSocket;
  long FTimeoutMs;
  int FMinor = 0;  // the protocol's minor version once agreed: 3, 7 or 8
  std::vector<TEncoding> FAsked;
};

// Writes an RGB frame as binary PPM (P6); ENet when the file cannot be written.
void WritePpm(const std::string& Path, std::uint16_t Width, std::uint16_t Height,
              const std::vector<std::uint8_t>& Rgb);
