/*
 * Follows an RFB handshake by keeping each direction's unread bytes in its own buffer and taking
 * the steps in protocol order. FromServer and FromViewer append bytes and call Advance, which
 * takes the current step's length from the side that sends it and passes those bytes to Took. Took
 * checks them, picks the next step and may set Broken; Security picks the step that follows a
 * security type, for 3.3 and 3.7+ alike. Once the state is Finished or Broken, no further step is
 * taken.
 */
#include "Handshake.h"

namespace {

// More than this ahead of the handshake is no viewer that speaks RFB.
constexpr std::size_t KMostAhead = 64 * 1024;

// The caller must pass at least four bytes; for example 00 00 01 00 gives 256.
std::uint32_t BigEndian32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  }
  return value;
}

// The minor number of "RFB 003.xxx\n"; 0 for anything else.
unsigned MinorOf(std::string_view version) {
  // Needs at least 12 bytes, which LengthOf ensures. "RFB 003.008\n" gives 8, and "RFB 003.000\n"
  // gives 0 like any malformed version.
  if (version.substr(0, 8) != "RFB 003." || version[11] != '\n') {
    return 0;
  }
  unsigned minor = 0;
  for (char c : version.substr(8, 3)) {
    if (c < '0' || c > '9') {
      return 0;
    }
    minor = minor * 10 + static_cast<unsigned>(c - '0');
  }
  return minor;
}

}  // namespace

THandshakeWatch::THandshakeWatch() = default;

void THandshakeWatch::FromServer(std::string_view Bytes) {
  if (FState == THandshakeState::Finished || FState == THandshakeState::Broken) {
    return;
  }
  FServer.append(Bytes);
  Advance();
}

void THandshakeWatch::FromViewer(std::string_view Bytes) {
  // This runs before the Finished/Broken check, so ViewerCame can become true even on a watch that
  // has ended.
  if (!Bytes.empty() && !FViewerCame) {
    FViewerCame = true;
    if (FState == THandshakeState::NoViewer) {
      FState = THandshakeState::Began;
    }
  }
  if (FState == THandshakeState::Finished || FState == THandshakeState::Broken) {
    return;
  }
  // What the viewer sends after its ClientInit is no part of the handshake.
  if (FStep <= TStep::ClientInit) {
    FViewer.append(Bytes);
  }
  Advance();
}

THandshakeWatch::TSide THandshakeWatch::SideOf(TStep Step) {
  switch (Step) {
    case TStep::ViewerVersion:
    case TStep::ChosenType:
    case TStep::Response:
    case TStep::ClientInit:
      return TSide::Viewer;
    default:
      return TSide::Server;
  }
}

std::size_t THandshakeWatch::LengthOf(TStep Step) const {
  switch (Step) {
    case TStep::ServerVersion:
    case TStep::ViewerVersion:
      return 12;
    case TStep::SecurityType33:
    case TStep::SecurityResult:
      return 4;
    case TStep::TypeCount:
    case TStep::ChosenType:
    case TStep::ClientInit:
      return 1;
    case TStep::Challenge:
    case TStep::Response:
      return 16;
    case TStep::ServerInitHead:
      return 24;
    case TStep::TypeList:
    case TStep::DesktopName:
      // FCount holds the type count for TypeList and the name length for DesktopName.
      return FCount;
  }
  return 0;
}

void THandshakeWatch::Advance() {
  while (FState != THandshakeState::Finished && FState != THandshakeState::Broken) {
    std::string& side = SideOf(FStep) == TSide::Server ? FServer : FViewer;
    const std::size_t length = LengthOf(FStep);
    // While a step waits for its bytes, more than 64 KiB unread on either side breaks the watch,
    // so the buffers stay bounded.
    if (side.size() < length) {
      if (FServer.size() > KMostAhead || FViewer.size() > KMostAhead) {
        FState = THandshakeState::Broken;
      }
      return;
    }
    // The bytes are copied before the erase shifts the buffer.
    const std::string bytes = side.substr(0, length);
    side.erase(0, length);
    Took(bytes);
  }
  FServer.clear();
  FViewer.clear();
}

void THandshakeWatch::Security(std::uint8_t Type) {
  if (Type == 1) {
    // With None, 3.8 still sends a SecurityResult, while 3.3 and 3.7 go straight to ClientInit.
    FStep = FMinor >= 8 ? TStep::SecurityResult : TStep::ClientInit;
  } else if (Type == 2) {
    FStep = TStep::Challenge;
  } else {
    FState = THandshakeState::Broken;
  }
}

void THandshakeWatch::Took(std::string_view Bytes) {
  switch (FStep) {
    case TStep::ServerVersion:
      FServerMinor = MinorOf(Bytes);
      FStep = TStep::ViewerVersion;
      if (FServerMinor == 0) {
        FState = THandshakeState::Broken;
      }
      break;
    case TStep::ViewerVersion: {
      const unsigned asked = MinorOf(Bytes);
      if (asked == 0) {
        FState = THandshakeState::Broken;
        break;
      }
      // Either side speaks the older of the two; versions it does not know
      // count as 3.3, and anything newer than 3.8 as 3.8.
      const unsigned minor = asked < FServerMinor ? asked : FServerMinor;
      // For example, a server at 3.8 and a viewer asking 3.5 give 5, which counts as 3, so the
      // next step is SecurityType33.
      FMinor = minor >= 8 ? 8 : minor == 7 ? 7 : 3;
      FStep = FMinor == 3 ? TStep::SecurityType33 : TStep::TypeCount;
      break;
    }
    case TStep::SecurityType33: {
      const std::uint32_t type = BigEndian32(Bytes);
      // Type 0, a failure, reaches Security and breaks there.
      if (type > 255) {
        FState = THandshakeState::Broken;
      } else {
        Security(static_cast<std::uint8_t>(type));
      }
      break;
    }
    case TStep::TypeCount:
      FCount = static_cast<unsigned char>(Bytes[0]);
      FStep = TStep::TypeList;
      if (FCount == 0) {
        FState = THandshakeState::Broken;
      }
      break;
    case TStep::TypeList:
      FStep = TStep::ChosenType;
      break;
    case TStep::ChosenType:
      Security(static_cast<std::uint8_t>(Bytes[0]));
      break;
    case TStep::Challenge:
      FStep = TStep::Response;
      break;
    case TStep::Response:
      FStep = TStep::SecurityResult;
      break;
    case TStep::SecurityResult:
      FStep = TStep::ClientInit;
      if (BigEndian32(Bytes) != 0) {
        FState = THandshakeState::Broken;
      }
      break;
    case TStep::ClientInit:
      FStep = TStep::ServerInitHead;
      break;
    case TStep::ServerInitHead:
      // The name length is in the head's last four bytes. A length of 0 makes DesktopName take
      // zero bytes at once and finish.
      FCount = BigEndian32(Bytes.substr(20));
      FStep = TStep::DesktopName;
      if (FCount > KMostAhead) {
        FState = THandshakeState::Broken;
      }
      break;
    case TStep::DesktopName:
      FState = THandshakeState::Finished;
      break;
  }
}
