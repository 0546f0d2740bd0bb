/*
 * Speaks the client side of RFB over one socket, and each read and write gets a fresh deadline of
 * FTimeoutMs. Handshake must come first: it agrees on the minor version and reads ServerInit.
 * AskFor then stores the encodings in FAsked, and ReadUpdate checks every rectangle against them.
 * ReadFullFrame alternates RequestUpdate and ReadUpdate until every pixel has arrived, while
 * ReadUpdate hands Raw and RRE rectangles to ReadRaw and ReadRre. These write into the caller's
 * TFrame in the 0x00RRGGBB form that Pixel builds, and every protocol violation becomes an ENet
 * that names the step.
 */
#include "RfbClient.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "IdBlock.h"
#include "Net.h"

namespace {

// Longer names or texts are not what a test server sends; refusing them
// keeps a broken server from making the viewer allocate without bound.
constexpr std::uint32_t StringLimit = 1 << 20;

// Pseudo-encodings a server may send although only Raw was asked for.
constexpr std::int32_t LastRect = -224;
// Like LastRect, these are compared with each rectangle's encoding read as a signed 32-bit number.
constexpr std::int32_t DesktopSize = -223;
// Taken from the enum, so the value sent in SetEncodings and the one recognised here cannot
// differ.
constexpr auto RichCursor = static_cast<std::int32_t>(TEncoding::RichCursor);
constexpr std::int32_t XCursor = -240;

// One pixel of the format asked for, 32 bits little endian with red at
// bit 16 (blue, green, red, unused), as 0x00RRGGBB.
std::uint32_t Pixel(const std::uint8_t* Bytes) {
  // The fourth byte is ignored, so whatever the server puts there never reaches the frame.
  return std::uint32_t{Bytes[2]} << 16 | std::uint32_t{Bytes[1]} << 8 | Bytes[0];
}

// Big endian, as every RFB number is: bytes 0x01 0x02 give 258.
unsigned U16At(const std::uint8_t* Bytes) {
  return unsigned{Bytes[0]} << 8 | Bytes[1];
}

// Only the low 16 bits are written, high byte first.
void PutU16(std::vector<std::uint8_t>& Out, unsigned Value) {
  Out.push_back(static_cast<std::uint8_t>(Value >> 8));
  Out.push_back(static_cast<std::uint8_t>(Value));
}

}  // namespace

// Peer bytes that differ from the repeater's greeting raise ENet before any ID block goes out, so
// a plain VNC server on that port is refused. Each of the three steps gets its own deadline, so
// the whole call may take up to three times TimeoutMs.
TFileDescriptor JoinThroughRepeater(const std::string& Host, std::uint16_t Port,
                                    const std::string& Digits, long TimeoutMs) {
  const std::string block = MakeIdBlock(Digits);
  TFileDescriptor socket = ConnectTo(Host, Port, DeadlineIn(TimeoutMs));
  std::string greeting(RepeaterGreeting.size(), '\0');
  ReadExact(socket.Get(), greeting.data(), greeting.size(), DeadlineIn(TimeoutMs),
            "reading the repeater's greeting");
  if (greeting != RepeaterGreeting) {
    throw ENet("the repeater's greeting is " + Printable(greeting) + ", not \"RFB 000.000\\x0a\"");
  }
  WriteAll(socket.Get(), block.data(), block.size(), DeadlineIn(TimeoutMs), "sending the ID block");
  return socket;
}

TRfbClient::TRfbClient(TFileDescriptor Socket, long TimeoutMs)
    : FSocket(std::move(Socket)), FTimeoutMs(TimeoutMs) {}

// The deadline is new on each call, so the timeout bounds each read and not a whole message that
// takes several reads.
void TRfbClient::Read(void* Buffer, std::size_t Count, const char* What) {
  ReadExact(FSocket.Get(), Buffer, Count, DeadlineIn(FTimeoutMs), What);
}

std::uint8_t TRfbClient::ReadU8(const char* What) {
  std::uint8_t value = 0;
  Read(&value, 1, What);
  return value;
}

std::uint16_t TRfbClient::ReadU16(const char* What) {
  std::uint8_t bytes[2];
  Read(bytes, sizeof bytes, What);
  return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

std::uint32_t TRfbClient::ReadU32(const char* What) {
  std::uint8_t bytes[4];
  Read(bytes, sizeof bytes, What);
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
}

std::string TRfbClient::ReadString(const char* What) {
  const std::uint32_t length = ReadU32(What);
  // The length is checked before anything is allocated: StringLimit bytes are still read, while
  // one more is refused with the length in the message.
  if (length > StringLimit) {
    throw ENet(std::string(What) + ": a string of " + std::to_string(length) + " bytes");
  }
  std::string text(length, '\0');
  Read(text.data(), length, What);
  return text;
}

void TRfbClient::Write(const std::vector<std::uint8_t>& Bytes, const char* What) {
  WriteAll(FSocket.Get(), Bytes.data(), Bytes.size(), DeadlineIn(FTimeoutMs), What);
}

// The reason string follows the failure code directly on the wire, so this must run right after
// the read that saw the refusal.
void TRfbClient::Refused(const char* When) {
  throw ENet(std::string("the server refused ") + When + ": " + ReadString("reading the reason"));
}

TServerInit TRfbClient::Handshake() {
  // The array holds thirteen bytes so the twelve read are always followed by a terminator for
  // sscanf. version[11] is checked on its own because the "\n" in a scanf format matches any
  // whitespace or none.
  char version[13] = {};
  Read(version, 12, "reading the server's ProtocolVersion");
  int major = 0, minor = 0;
  if (std::sscanf(version, "RFB %3d.%3d\n", &major, &minor) != 2 || version[11] != '\n' ||
      major != 3) {
    throw ENet("not an RFB 3.x server: ProtocolVersion " + Printable(std::string(version, 12)));
  }
  // Picks what both sides speak. 3.8 or higher gives 8, so 3.889 is answered with "RFB 003.008\n",
  // 3.7 gives 7, and anything else, such as 3.5, falls back to 3.
  FMinor = minor >= 8 ? 8 : minor == 7 ? 7 : 3;
  const std::string answer = "RFB 003.00" + std::to_string(FMinor) + "\n";
  Write(std::vector<std::uint8_t>(answer.begin(), answer.end()), "sending ProtocolVersion");

  if (FMinor == 3) {
    // 3.3: the server alone picks the type, and None has no SecurityResult.
    const std::uint32_t type = ReadU32("reading the security type");
    if (type == 0) {
      Refused("the connection");
    }
    if (type != 1) {
      throw ENet("security type None not offered: the server wants type " + std::to_string(type));
    }
  } else {
    // From 3.7 on, the server sends a count and then a list of types. A count of zero means a
    // refusal reason follows.
    const std::uint8_t count = ReadU8("reading the number of security types");
    if (count == 0) {
      Refused("the connection");
    }
    std::vector<std::uint8_t> types(count);
    Read(types.data(), count, "reading the security types");
    // Searches for 1, the number of None; the error lists every type offered, such as "2, 16".
    if (std::find(types.begin(), types.end(), 1) == types.end()) {
      std::string offered;
      for (std::uint8_t type : types) {
        offered += (offered.empty() ? "" : ", ") + std::to_string(type);
      }
      throw ENet("security type None not offered: the server offers " + offered);
    }
    Write({1}, "choosing security type None");
    // Only 3.8 sends a SecurityResult after None, while 3.7 goes straight on to ClientInit.
    if (FMinor == 8) {
      if (ReadU32("reading SecurityResult") != 0) {
        Refused("security type None");
      }
    }
  }

  // ClientInit with the shared flag set to 1.
  Write({1}, "sending ClientInit");
  TServerInit init;
  init.Width = ReadU16("reading ServerInit");
  init.Height = ReadU16("reading ServerInit");
  std::uint8_t pixelFormat[16];
  // The server's own pixel format is read and dropped, because AskFor replaces it before any
  // pixels are read.
  Read(pixelFormat, sizeof pixelFormat, "reading ServerInit");
  init.Name = ReadString("reading the desktop name");
  return init;
}

// Message type 3, the incremental flag, x and y of 0, then the size, so the request always covers
// the frame from its origin.
void TRfbClient::RequestUpdate(bool Incremental, std::uint16_t Width, std::uint16_t Height) {
  std::vector<std::uint8_t> request{3, static_cast<std::uint8_t>(Incremental ? 1 : 0)};
  PutU16(request, 0);
  PutU16(request, 0);
  PutU16(request, Width);
  PutU16(request, Height);
  Write(request, "sending FramebufferUpdateRequest");
}

void TRfbClient::AskFor(const std::vector<TEncoding>& Encodings) {
  // SetPixelFormat: 32 bits per pixel, depth 24, little endian, true colour,
  // each channel 0..255, red at bit 16, green at 8, blue at 0.
  Write({0, 0, 0, 0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0},
        "sending SetPixelFormat");
  // Each encoding goes out as its 32-bit two's complement in two halves, so RichCursor, -239, is
  // sent as 0xffffff11.
  std::vector<std::uint8_t> message{2, 0};
  PutU16(message, static_cast<unsigned>(Encodings.size()));
  for (TEncoding encoding : Encodings) {
    const auto number = static_cast<std::uint32_t>(encoding);
    PutU16(message, number >> 16);
    PutU16(message, number & 0xffff);
  }
  Write(message, "sending SetEncodings");
  // Replaces the earlier request, so ReadUpdate checks rectangles only against the latest one.
  FAsked = Encodings;
}

std::vector<std::uint8_t> TRfbClient::ReadFullFrame(std::uint16_t Width, std::uint16_t Height) {
  // Only Raw is asked for, and the first request is not incremental, so the server sends the whole
  // frame.
  AskFor({TEncoding::Raw});
  RequestUpdate(false, Width, Height);
  TFrame frame(Width, Height);
  // One flag per pixel, so a pixel painted twice counts once. For a 4x3 frame sent as rows 0..1
  // and then row 2, seenCount goes to 8, then 12, and the loop ends.
  std::vector<bool> seen(frame.Pixels.size(), false);
  std::size_t seenCount = 0;
  for (;;) {
    for (const TRect& rect : ReadUpdate(frame)) {
      for (unsigned y = rect.Y; y < rect.Y + rect.H; ++y) {
        for (unsigned x = rect.X; x < rect.X + rect.W; ++x) {
          const std::size_t at = std::size_t{y} * Width + x;
          if (!seen[at]) {
            seen[at] = true;
            ++seenCount;
          }
        }
      }
    }
    if (seenCount == seen.size()) {
      break;
    }
    // Still incomplete: an incremental request asks for the next update without making the server
    // resend everything.
    RequestUpdate(true, Width, Height);
  }
  // Each 0x00RRGGBB value becomes three bytes, red, green and blue, the order WritePpm writes out.
  std::vector<std::uint8_t> rgb;
  rgb.reserve(frame.Pixels.size() * 3);
  for (std::uint32_t pixel : frame.Pixels) {
    rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
    rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
    rgb.push_back(static_cast<std::uint8_t>(pixel));
  }
  return rgb;
}

std::vector<TRect> TRfbClient::ReadUpdate(TFrame& Frame) {
  for (;;) {
    const std::uint8_t type = ReadU8("reading a server message");
    // Other messages are read whole and skipped by continuing, so the method returns only after a
    // FramebufferUpdate.
    switch (type) {
      case 0:  // FramebufferUpdate
        break;
      case 1: {  // SetColourMapEntries: meaningless in true colour, skipped
        std::uint8_t header[5];
        Read(header, sizeof header, "reading SetColourMapEntries");
        // The header holds padding, the first colour and a count, and each colour takes six bytes,
        // so a count of 1 skips 6.
        std::vector<std::uint8_t> sink(std::size_t{6} * (std::size_t{header[3]} << 8 | header[4]));
        Read(sink.data(), sink.size(), "reading SetColourMapEntries");
        continue;
      }
      case 2:  // Bell
        continue;
      case 3: {  // ServerCutText
        std::uint8_t padding[3];
        Read(padding, sizeof padding, "reading ServerCutText");
        // The text goes through ReadString so its length limit applies, and is then dropped.
        ReadString("reading ServerCutText");
        continue;
      }
      default:
        throw ENet("unknown server message type " + std::to_string(type));
    }

    // Padding, then the rectangle count; a count of 0xffff with a closing LastRect lets the server
    // end the update early.
    ReadU8("reading FramebufferUpdate");
    const std::uint16_t rects = ReadU16("reading FramebufferUpdate");
    std::vector<TRect> painted;
    for (unsigned i = 0; i < rects; ++i) {
      TRect rect;
      rect.X = ReadU16("reading a rectangle");
      rect.Y = ReadU16("reading a rectangle");
      rect.W = ReadU16("reading a rectangle");
      rect.H = ReadU16("reading a rectangle");
      const auto encoding = static_cast<std::int32_t>(ReadU32("reading a rectangle"));
      // LastRect ends the update whatever count the header gave.
      if (encoding == LastRect) {
        break;
      }
      if (encoding == DesktopSize) {
        throw ENet("the server changed the desktop's size to " + std::to_string(rect.W) + "x" +
                   std::to_string(rect.H));
      }
      if (encoding == RichCursor || encoding == XCursor) {
        // The mask has one bit per pixel, with each row padded to whole bytes. A 2x1 RichCursor
        // skips 2*1*4 + 1 = 9 bytes, while XCursor sends two 3-byte colours and two masks, or
        // nothing when empty.
        const std::size_t mask = std::size_t{(rect.W + 7u) / 8u} * rect.H;
        std::size_t skip = encoding == RichCursor ? std::size_t{rect.W} * rect.H * 4 + mask
                           : rect.W * rect.H == 0 ? 0
                                                  : 6 + 2 * mask;
        std::vector<std::uint8_t> sink(skip);
        Read(sink.data(), skip, "reading a cursor");
        continue;
      }
      // Cursors were skipped above, so this rejects any other encoding missing from the last
      // AskFor.
      if (std::find(FAsked.begin(), FAsked.end(), static_cast<TEncoding>(encoding)) ==
          FAsked.end()) {
        throw ENet("the server sent encoding " + std::to_string(encoding) + ", not " +
                   AskedNames() + " as asked");
      }
      // The sums are computed in int, so two 16-bit values cannot wrap. Passing this check is what
      // keeps ReadRaw and ReadRre inside Frame.Pixels.
      if (rect.X + rect.W > Frame.Width || rect.Y + rect.H > Frame.Height) {
        throw ENet("a rectangle outside the frame: " + std::to_string(rect.W) + "x" +
                   std::to_string(rect.H) + " at " + std::to_string(rect.X) + "," +
                   std::to_string(rect.Y));
      }
      // The enum has only Raw, RRE and RichCursor, and cursors were skipped above, so any asked
      // encoding other than Raw is RRE here.
      if (static_cast<TEncoding>(encoding) == TEncoding::Raw) {
        ReadRaw(rect, Frame);
      } else {
        ReadRre(rect, Frame);
      }
      // Only pixel rectangles are returned; cursors and LastRect never appear in the result.
      painted.push_back(rect);
    }
    return painted;
  }
}

std::uint32_t TRfbClient::ReadPixel(const char* What) {
  std::uint8_t bytes[4];
  Read(bytes, sizeof bytes, What);
  return Pixel(bytes);
}

void TRfbClient::ReadRaw(const TRect& Rect, TFrame& Frame) {
  // Reads one row of the rectangle at a time. The offsets stay inside the frame because ReadUpdate
  // checked the rectangle first.
  std::vector<std::uint8_t> row(std::size_t{Rect.W} * 4);
  for (unsigned line = 0; line < Rect.H; ++line) {
    Read(row.data(), row.size(), "reading Raw pixels");
    std::uint32_t* out = &Frame.Pixels[std::size_t{Rect.Y + line} * Frame.Width + Rect.X];
    for (unsigned column = 0; column < Rect.W; ++column) {
      out[column] = Pixel(&row[column * 4]);
    }
  }
}

void TRfbClient::ReadRre(const TRect& Rect, TFrame& Frame) {
  auto fill = [&Frame](unsigned X, unsigned Y, unsigned W, unsigned H, std::uint32_t Pixel) {
    for (unsigned line = Y; line < Y + H; ++line) {
      std::uint32_t* row = &Frame.Pixels[std::size_t{line} * Frame.Width];
      std::fill(row + X, row + X + W, Pixel);
    }
  };
  // The subrectangle count comes first, then the background, which fills the whole rectangle
  // before the subrectangles paint over it in the order sent.
  const std::uint32_t subrects = ReadU32("reading an RRE header");
  fill(Rect.X, Rect.Y, Rect.W, Rect.H, ReadPixel("reading an RRE background"));
  for (std::uint32_t i = 0; i < subrects; ++i) {
    // The pixel, then x, y, w and h.
    std::uint8_t bytes[12];
    Read(bytes, sizeof bytes, "reading an RRE subrectangle");
    const std::uint32_t pixel = Pixel(bytes);
    const unsigned x = U16At(bytes + 4), y = U16At(bytes + 6);
    const unsigned w = U16At(bytes + 8), h = U16At(bytes + 10);
    // Placed relative to its rectangle, and must stay inside it.
    if (x + w > Rect.W || y + h > Rect.H) {
      // Coordinates are relative to the rectangle: 2x1 at 3,0 in a 4x3 rectangle fails because 3 +
      // 2 > 4.
      throw ENet("an RRE subrectangle outside its rectangle: " + std::to_string(w) + "x" +
                 std::to_string(h) + " at " + std::to_string(x) + "," + std::to_string(y) + " in " +
                 std::to_string(Rect.W) + "x" + std::to_string(Rect.H));
    }
    // Adding the rectangle's origin turns the offsets into frame coordinates.
    fill(Rect.X + x, Rect.Y + y, w, h, pixel);
  }
}

// Keeps the order asked for, so {RRE, Raw} gives "RRE or Raw".
std::string TRfbClient::AskedNames() const {
  std::string names;
  for (TEncoding encoding : FAsked) {
    if (encoding != TEncoding::RichCursor) {
      names += names.empty() ? "" : " or ";
      names += encoding == TEncoding::Raw ? "Raw" : "RRE";
    }
  }
  return names;
}

// Eight bytes: type 4, the down flag, two padding bytes, then the keysym high byte first, so 8364
// goes out as 00 00 20 ac.
void TRfbClient::SendKey(std::uint32_t Keysym, bool Down) {
  std::vector<std::uint8_t> event{4, static_cast<std::uint8_t>(Down ? 1 : 0), 0, 0};
  for (int shift = 24; shift >= 0; shift -= 8) {
    event.push_back(static_cast<std::uint8_t>(Keysym >> shift));
  }
  Write(event, "sending KeyEvent");
}

// DiscardUntil's result is ignored, so either the deadline or the server closing ends the hold.
void TRfbClient::Hold(long Milliseconds) {
  DiscardUntil(FSocket.Get(), DeadlineIn(Milliseconds));
}

void WritePpm(const std::string& Path, std::uint16_t Width, std::uint16_t Height,
              const std::vector<std::uint8_t>& Rgb) {
  // The header and the pixels are written unchecked. The single check after close catches a
  // failure in any step, because stream error flags stay set.
  std::ofstream file(Path, std::ios::binary | std::ios::trunc);
  file << "P6\n" << Width << ' ' << Height << "\n255\n";
  file.write(reinterpret_cast<const char*>(Rgb.data()), static_cast<std::streamsize>(Rgb.size()));
  file.close();
  if (!file) {
    throw ENet("cannot write " + Path + ": " + std::strerror(errno));
  }
}
