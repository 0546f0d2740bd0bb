#pragma once

// The client side of RFB (3.3, 3.7 and 3.8) as far as the tests need it:
// the handshake with security type None, and one whole frame in Raw
// encoding. Every read waits at most TimeoutMs; every failure raises ENet
// with a message that says what the server did.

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
  void Write(const std::vector<std::uint8_t>& Bytes, const char* What);
  void RequestUpdate(bool Incremental, std::uint16_t Width, std::uint16_t Height);
  [[noreturn]] void Refused(const char* When);

  TFileDescriptor FSocket;
  long FTimeoutMs;
  int FMinor = 0;  // the protocol's minor version once agreed: 3, 7 or 8
};

// Writes an RGB frame as binary PPM (P6); ENet when the file cannot be written.
void WritePpm(const std::string& Path, std::uint16_t Width, std::uint16_t Height,
              const std::vector<std::uint8_t>& Rgb);
