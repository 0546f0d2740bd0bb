/*
 * Each direction holds one chunk, and Move alternates filling and draining those chunks. Prepare
 * asks poll for input only on a side whose outbound chunk is empty, and for output only where a
 * chunk waits. The gone flags stop reads from a side that ended or whose peer refused bytes.
 * Closing or replacing a side resets the matching chunks, so no bytes cross from an old connection
 * to a new one.
 */
#include "Relay.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// About what x11vnc writes of a full-screen update in one go.
constexpr std::size_t KChunk = 256 * 1024;

}  // namespace

TRelay::TRelay(TFileDescriptor Viewer, TFileDescriptor Server)
    : FViewer(std::move(Viewer)), FServer(std::move(Server)) {}

void TRelay::Prepare(pollfd& Viewer, pollfd& Server) const {
  Viewer = {FViewer.Get(), 0, 0};
  Server = {FServer.Get(), 0, 0};
  if (FViewer.Valid()) {
    // The viewer is read only once its earlier bytes have reached x11vnc, and is written only
    // while x11vnc's bytes wait.
    Viewer.events = static_cast<short>((FToServer.Empty() && !FViewerGone ? POLLIN : 0) |
                                       (FToViewer.Empty() ? 0 : POLLOUT));
  }
  if (FServer.Valid()) {
    Server.events = static_cast<short>((FToViewer.Empty() && !FServerGone ? POLLIN : 0) |
                                       (FToServer.Empty() ? 0 : POLLOUT));
  }
}

bool TRelay::Fill(int From, TChunk& Chunk, bool& Ended) {
  // A chunk that still holds bytes is left alone; this keeps the one-chunk bound.
  if (!Chunk.Empty() || Ended) {
    return !Ended;
  }
  Chunk.Bytes.resize(KChunk);
  Chunk.Start = 0;
  ssize_t n;
  do {
    n = ::read(From, Chunk.Bytes.data(), Chunk.Bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    Chunk.Bytes.resize(static_cast<std::size_t>(n));
    return true;
  }
  Chunk.Bytes.clear();
  // No data yet is not an end: the chunk stays empty and the side is read again later.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    return true;
  }
  Ended = true;  // end of file, or a connection reset
  return false;
}

bool TRelay::Drain(int To, TChunk& Chunk) {
  while (!Chunk.Empty()) {
    // With MSG_NOSIGNAL, a closed peer shows as an error here rather than as SIGPIPE.
    ssize_t n = ::send(To, Chunk.Bytes.data() + Chunk.Start, Chunk.Bytes.size() - Chunk.Start,
                       MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return true;
    }
    if (n <= 0) {
      // The unsent bytes are discarded, since no one can take them any more.
      Chunk = TChunk();
      return false;
    }
    Chunk.Start += static_cast<std::size_t>(n);
  }
  return true;
}

void TRelay::Move(THandshakeWatch& Watch) {
  // Each round reads a side only once what it read before has gone on, so
  // two rounds at most move everything that is there.
  for (int round = 0; round < 2; ++round) {
    if (FServer.Valid() && FToViewer.Empty() && !FServerGone) {
      Fill(FServer.Get(), FToViewer, FServerGone);
      // After an empty or failed read Bytes is empty, so the total grows only by bytes actually
      // read.
      FFromServerTotal += FToViewer.Bytes.size();
      Watch.FromServer(FToViewer.Bytes);
    }
    if (FViewer.Valid() && FToServer.Empty() && !FViewerGone) {
      Fill(FViewer.Get(), FToServer, FViewerGone);
      Watch.FromViewer(FToServer.Bytes);
    }
    if (FViewer.Valid() && !Drain(FViewer.Get(), FToViewer)) {
      FViewerGone = true;
    }
    if (FServer.Valid() && !Drain(FServer.Get(), FToServer)) {
      FServerGone = true;
    }
  }
  // Leftovers for a closed side are dropped, so Prepare asks for nothing on it.
  if (!FViewer.Valid()) {
    FToViewer = TChunk();
  }
  if (!FServer.Valid()) {
    FToServer = TChunk();
  }
}

void TRelay::CloseServer() {
  FServer.Close();
  FServerGone = true;
  FToServer = TChunk();
}

void TRelay::CloseViewer() {
  FViewer.Close();
  FViewerGone = true;
  FToViewer = TChunk();
}

void TRelay::ReplaceServer(TFileDescriptor Server) {
  FServer = std::move(Server);
  FServerGone = false;
  FToServer = TChunk();
  // Bytes the old x11vnc had sent toward the viewer are dropped too.
  FToViewer = TChunk();
}
