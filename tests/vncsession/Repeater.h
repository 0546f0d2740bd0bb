#pragma once

// A VNC repeater of UltraVNC's "mode II" for the tests, on 127.0.0.1 only.
//
// A server connects to the server port and sends its ID block; a viewer
// connects to the viewer port, is sent "RFB 000.000\n" and sends its ID
// block. Whichever side comes first is held (what it sends meanwhile is
// kept, up to HeldLimit bytes) until the other side with the same ID comes;
// then the two are paired and every byte is relayed both ways, the held
// bytes first. When either end of a pair closes, both are closed. A second
// connection of the same side with an ID already waiting replaces the
// first. One thread, one poll loop; relaying reads from one end only while
// the other end has nothing left to write, so no buffer grows without end.
//
// Each event is written to Log as one line "<ms> <event> ...", flushed at
// once, <ms> counted from the repeater's creation on the monotonic clock:
//   server-accepted | viewer-accepted
//   server-id ID:<n> | viewer-id ID:<n>
//   paired ID:<n>
//   closed ID:<n>                    one end of a pair closed, both are closed
//   dropped ID:<n> <side>            held unpaired longer than DropUnpairedMs
//   dropped <side>                   no complete block within DropUnpairedMs
//   gone-unpaired ID:<n> <side>      a held connection closed by its peer
//   replaced ID:<n> <side>           a held connection replaced by a newer one
//   overflow ID:<n> <side>           more than HeldLimit bytes held: closed
//   bad-block <side> "<text>"        a block that is not "ID:" + digits: closed
//   short-block <side> "<text>"      closed before the whole block came
//   end <reason>                     the loop ended (max-seconds, signal)

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>

#include "FileDescriptor.h"

struct TRepeaterConfig {
  std::uint16_t ServerPort = 0;  // 0: a free port
  std::uint16_t ViewerPort = 0;
  long DropUnpairedMs = 0;  // 0: held for ever
  long MaxSeconds = 600;
  std::size_t HeldLimit = 1 << 20;
};

class TRepeater {
 public:
  // Binds both ports (ENet when one cannot be had).
  TRepeater(const TRepeaterConfig& Config, std::ostream& Log);

  std::uint16_t ServerPort() const { return FServerPort; }
  std::uint16_t ViewerPort() const { return FViewerPort; }

  // Serves until MaxSeconds have passed since creation or Stop is set (from
  // a signal handler). Signals are taken only while waiting: ppoll waits
  // with WaitMask, which should unblock the signals that set Stop while
  // they stay blocked elsewhere. Every connection is closed on return.
  void Run(const volatile std::sig_atomic_t& Stop, const sigset_t& WaitMask);

 private:
  enum class TSide { Server, Viewer };
  enum class TState { ReadingBlock, Waiting, Paired, Draining };
  using TClock = std::chrono::steady_clock;

  struct TConnection {
    TFileDescriptor Socket;
    TSide Side = TSide::Server;
    TState State = TState::ReadingBlock;
    std::string Block;     // the ID block as far as it has come
    std::string Id;        // "ID:<n>" once the block is read
    std::string Held;      // read while waiting for the peer
    std::string Outgoing;  // still to be written to this socket
    unsigned long Peer = 0;
    TClock::time_point Since;
  };

  void Event(const std::string& Text);
  static const char* SideName(TSide Side);
  void Accept(int Listener, TSide Side);
  void Readable(unsigned long Key);
  void Writable(unsigned long Key);
  void BlockComplete(unsigned long Key);
  // Ends a pair when one end has gone: that end closes now, the other once
  // what it still has to write is written.
  void EndPair(unsigned long Key);
  void Close(unsigned long Key);
  void DropOverdue(TClock::time_point Now);
  TClock::time_point NextDeadline(TClock::time_point End) const;

  TRepeaterConfig FConfig;
  std::ostream& FLog;
  TClock::time_point FStart;
  TFileDescriptor FServerListener;
  TFileDescriptor FViewerListener;
  std::uint16_t FServerPort = 0;
  std::uint16_t FViewerPort = 0;
  std::map<unsigned long, TConnection> FConnections;
  unsigned long FNextKey = 1;
};
