#pragma once

// THandshakeWatch follows the RFB handshake between x11vnc and a viewer as
// the bytes pass through the stand-in, so that the stand-in knows from the
// connection itself, not from x11vnc's log, when a viewer has come and
// when it has finished the handshake. It only reads: it never changes,
// holds back or adds a byte. Pure: it is told the bytes of each direction
// in the order they pass.
//
// The steps, as RFB 3.3, 3.7 and 3.8 have them:
//   server: ProtocolVersion (12)      viewer: ProtocolVersion (12)
//   3.3:    server: security type (4); 0 is a failure
//   3.7+:   server: count (1), types (count; 0 types is a failure)
//           viewer: the chosen type (1)
//   VNC authentication (type 2): server challenge (16), viewer response
//           (16), server result (4)
//   None (type 1) in 3.8: server result (4); 3.7 has none
//   viewer: ClientInit (1)
//   server: ServerInit: 24 bytes, then the desktop name (its length in
//           the last four of them)
// The handshake has finished once the whole ServerInit has passed towards
// the viewer: from then on the viewer sees the screen. Any other security
// type, a failure or a message that breaks these rules leaves the watch
// Broken: such a viewer never finishes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class THandshakeState {
  NoViewer,  // nothing has come from the viewer's side yet
  Began,     // the viewer has sent something, the handshake goes on
  Finished,  // ServerInit has passed towards the viewer
  Broken,    // the handshake cannot finish
};

class THandshakeWatch {
 public:
  THandshakeWatch();

  // Bytes that pass from x11vnc towards the viewer.
  void FromServer(std::string_view Bytes);
  // Bytes that pass from the viewer towards x11vnc.
  void FromViewer(std::string_view Bytes);

  THandshakeState State() const { return FState; }
  // True once any byte has come from the viewer's side.
  bool ViewerCame() const { return FViewerCame; }

 private:
  enum class TSide : std::uint8_t { Server, Viewer };
  enum class TStep : std::uint8_t {
    ServerVersion,
    ViewerVersion,
    SecurityType33,
    TypeCount,
    TypeList,
    ChosenType,
    Challenge,
    Response,
    SecurityResult,
    ClientInit,
    ServerInitHead,
    DesktopName,
  };

  static TSide SideOf(TStep Step);
  std::size_t LengthOf(TStep Step) const;
  // Takes the steps whose bytes are all there, in order.
  void Advance();
  // What follows a step once its bytes have been read.
  void Took(std::string_view Bytes);
  void Security(std::uint8_t Type);

  THandshakeState FState = THandshakeState::NoViewer;
  bool FViewerCame = false;
  TStep FStep = TStep::ServerVersion;
  unsigned FMinor = 0;        // the protocol version in use: 3, 7 or 8
  unsigned FServerMinor = 0;  // what the server offered
  std::size_t FCount = 0;     // the length of the variable steps
  std::string FServer;        // bytes of either side not yet taken by a step
  std::string FViewer;
};
