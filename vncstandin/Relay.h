#pragma once

// TRelay passes the bytes of one viewer's connection between the repeater
// and x11vnc, both ways, and shows each byte to a handshake watch on its
// way. Each direction holds at most one chunk: it reads again only once the
// chunk has been written, so a side that does not read holds the other
// side back instead of making the relay hold unbounded memory.
//
// The viewer's side is the TCP connection to the repeater; the server's
// side is the stand-in's end of the socket pair whose other end is
// x11vnc's standard input and output (-inetd). Both are non-blocking.

#include <poll.h>

#include <cstddef>
#include <string>

#include "FileDescriptor.h"
#include "Handshake.h"

class TRelay {
 public:
  TRelay(TFileDescriptor Viewer, TFileDescriptor Server);

  // What to poll for on either side; a closed side's fd is -1.
  void Prepare(pollfd& Viewer, pollfd& Server) const;
  // Moves what can be moved now, without waiting.
  void Move(THandshakeWatch& Watch);

  // The viewer's side has ended: the repeater closed it or it failed.
  bool ViewerGone() const { return FViewerGone; }
  // x11vnc closed its side (it ends with its viewer, or failed).
  bool ServerGone() const { return FServerGone; }
  // Bytes that x11vnc has sent so far.
  std::size_t FromServerTotal() const { return FFromServerTotal; }

  // Ends x11vnc's connection: x11vnc sees its viewer gone.
  void CloseServer();
  // Puts a new x11vnc on the server's side, for one that ended before it
  // had sent anything.
  void ReplaceServer(TFileDescriptor Server);
  // Ends the connection to the repeater, and with it the viewer's.
  void CloseViewer();

 private:
  struct TChunk {
    std::string Bytes;
    std::size_t Start = 0;
    bool Empty() const { return Start >= Bytes.size(); }
  };
  // Reads into Chunk when it is empty; false when From has ended.
  static bool Fill(int From, TChunk& Chunk, bool& Ended);
  // Writes what Chunk holds; false when To cannot take bytes any more.
  static bool Drain(int To, TChunk& Chunk);

  TFileDescriptor FViewer;
  TFileDescriptor FServer;
  TChunk FToViewer;
  TChunk FToServer;
  bool FViewerGone = false;
  bool FServerGone = false;
  std::size_t FFromServerTotal = 0;
};
