/*
 * A single-threaded relay between servers and viewers. On each pass, Run builds a poll list from
 * the two listeners and every entry of FConnections, waits in ppoll until the nearest deadline,
 * and then hands ready sockets to Accept, Writable and Readable. A connection moves from
 * ReadingBlock to Waiting once BlockComplete has parsed its ID, then to Paired and finally to
 * Draining, or it is closed along the way. Keys come from a counter that starts at 1, so a key of
 * 0 in keys or Peer stands for no connection. Apart from the final clear, entries leave the map
 * only through Close.
 */
#include "Repeater.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "IdBlock.h"
#include "Net.h"

namespace {

// How long the survivor of a pair may take to write what it still holds.
constexpr auto DrainTime = std::chrono::seconds(2);
// The largest read in one call, and the size of the stack buffers in Readable and Close.
constexpr std::size_t ChunkSize = 65536;

}  // namespace

TRepeater::TRepeater(const TRepeaterConfig& Config, std::ostream& Log)
    : FConfig(Config),
      FLog(Log),
      FStart(TClock::now()),
      FServerListener(ListenLoopback(Config.ServerPort)),
      FViewerListener(ListenLoopback(Config.ViewerPort)),
      FServerPort(LocalPort(FServerListener.Get())),
      FViewerPort(LocalPort(FViewerListener.Get())) {}

void TRepeater::Event(const std::string& Text) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - FStart).count();
  // std::endl flushes each line, so a reader of the log sees every event as it happens.
  FLog << ms << ' ' << Text << std::endl;
}

const char* TRepeater::SideName(TSide Side) {
  return Side == TSide::Server ? "server" : "viewer";
}

void TRepeater::Run(const volatile std::sig_atomic_t& Stop, const sigset_t& WaitMask) {
  const TClock::time_point end = FStart + std::chrono::seconds(FConfig.MaxSeconds);
  std::vector<pollfd> entries;
  std::vector<unsigned long> keys;
  for (;;) {
    if (Stop != 0) {
      Event("end signal");
      break;
    }
    const TClock::time_point now = TClock::now();
    if (now >= end) {
      Event("end max-seconds");
      break;
    }
    // Overdue connections are closed before the poll list is built, so none of them is polled.
    DropOverdue(now);

    entries.assign({{FServerListener.Get(), POLLIN, 0}, {FViewerListener.Get(), POLLIN, 0}});
    // The two listeners take entries 0 and 1. Placeholder keys keep keys[i] aligned with
    // entries[i].
    keys.assign({0, 0});
    for (const auto& [key, connection] : FConnections) {
      short events = 0;
      if (!connection.Outgoing.empty()) {
        events |= POLLOUT;
      }
      // A paired end is read only while its peer has nothing left to
      // write: the relay never holds more than one chunk per direction.
      const bool peerIdle =
          connection.State != TState::Paired || FConnections.at(connection.Peer).Outgoing.empty();
      // A draining end is never asked for input. A hang-up or error still shows in its revents,
      // and the loop below then closes it.
      if (connection.State != TState::Draining && peerIdle) {
        events |= POLLIN;
      }
      entries.push_back({connection.Socket.Get(), events, 0});
      keys.push_back(key);
    }

    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::max(NextDeadline(end) - now, TClock::duration::zero()));
    // The wait lasts until the nearest deadline and is never negative. For example, 1.5 s gives
    // {1, 500000000}.
    timespec timeout{static_cast<time_t>(wait.count() / 1'000'000'000),
                     static_cast<long>(wait.count() % 1'000'000'000)};
    // ppoll switches to WaitMask only for the length of the wait, so a stop signal can only arrive
    // here.
    const int ready = ::ppoll(entries.data(), entries.size(), &timeout, &WaitMask);
    if (ready < 0) {
      if (errno == EINTR) {
        // A signal handler ran, and the next pass tests Stop.
        continue;
      }
      Event("end poll failed");
      break;
    }
    if (entries[0].revents & POLLIN) {
      Accept(FServerListener.Get(), TSide::Server);
    }
    if (entries[1].revents & POLLIN) {
      Accept(FViewerListener.Get(), TSide::Viewer);
    }
    for (std::size_t i = 2; i < entries.size(); ++i) {
      // An earlier entry's handling may have closed this one.
      if (entries[i].revents == 0 || !FConnections.contains(keys[i])) {
        continue;
      }
      // Writing comes before reading, so a peer's queued bytes go out and its partner becomes
      // readable again on the next pass.
      if (entries[i].revents & POLLOUT) {
        Writable(keys[i]);
      }
      // Writable may have closed this connection, so the key is checked again.
      if (FConnections.contains(keys[i]) && (entries[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        if (FConnections.at(keys[i]).State == TState::Draining) {
          Close(keys[i]);
        } else {
          Readable(keys[i]);
        }
      }
    }
  }
  FConnections.clear();
}

void TRepeater::Accept(int Listener, TSide Side) {
  // Accepted sockets are non-blocking, so reads, sends and the draining in Close never stall the
  // loop.
  TFileDescriptor socket(::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (!socket.Valid()) {
    return;  // gone before it was taken, or out of descriptors: the loop goes on
  }
  TConnection connection;
  connection.Socket = std::move(socket);
  connection.Side = Side;
  connection.Since = TClock::now();
  if (Side == TSide::Viewer) {
    // The greeting is only queued here. POLLOUT sends it on a later pass.
    connection.Outgoing = RepeaterGreeting;
  }
  FConnections.emplace(FNextKey++, std::move(connection));
  Event(std::string(SideName(Side)) + "-accepted");
}

void TRepeater::Readable(unsigned long Key) {
  TConnection& connection = FConnections.at(Key);
  char buffer[ChunkSize];
  // While the block comes, nothing beyond it is read: those bytes belong to
  // whoever the block pairs this connection with.
  const std::size_t wanted = connection.State == TState::ReadingBlock
                                 ? IdBlockSize - connection.Block.size()
                                 : sizeof buffer;
  const ssize_t got = ::read(connection.Socket.Get(), buffer, wanted);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
    return;
  }
  // End of file, or an error other than EINTR or EAGAIN, is handled according to the state the
  // connection is in.
  if (got <= 0) {
    switch (connection.State) {
      case TState::ReadingBlock:
        Event(std::string("short-block ") + SideName(connection.Side) + " " +
              Printable(connection.Block));
        Close(Key);
        break;
      case TState::Waiting:
        Event("gone-unpaired " + connection.Id + " " + SideName(connection.Side));
        Close(Key);
        break;
      case TState::Paired:
        EndPair(Key);
        break;
      case TState::Draining:
        Close(Key);
        break;
    }
    return;
  }
  const std::string_view bytes(buffer, static_cast<std::size_t>(got));
  switch (connection.State) {
    case TState::ReadingBlock:
      connection.Block += bytes;
      if (connection.Block.size() == IdBlockSize) {
        BlockComplete(Key);
      }
      break;
    case TState::Waiting:
      // A connection may hold exactly HeldLimit bytes. With the default limit of 1048576, holding
      // 1048000 bytes and receiving 1000 more gives 1049000, which closes the connection.
      if (connection.Held.size() + bytes.size() > FConfig.HeldLimit) {
        Event("overflow " + connection.Id + " " + SideName(connection.Side));
        Close(Key);
        return;
      }
      connection.Held += bytes;
      break;
    case TState::Paired:
      // This end is read only while the peer's Outgoing is empty, so Outgoing holds at most one
      // chunk.
      FConnections.at(connection.Peer).Outgoing += bytes;
      break;
    case TState::Draining:
      break;
  }
}

void TRepeater::Writable(unsigned long Key) {
  TConnection& connection = FConnections.at(Key);
  // With MSG_NOSIGNAL, a peer that has gone yields EPIPE here rather than a SIGPIPE.
  const ssize_t sent = ::send(connection.Socket.Get(), connection.Outgoing.data(),
                              connection.Outgoing.size(), MSG_NOSIGNAL);
  if (sent < 0) {
    if (errno == EINTR || errno == EAGAIN) {
      return;
    }
    if (connection.State == TState::Paired) {
      EndPair(Key);
    } else {
      if (connection.State == TState::Waiting) {
        Event("gone-unpaired " + connection.Id + " " + SideName(connection.Side));
      }
      Close(Key);
    }
    return;
  }
  // After a partial send, the unsent tail is kept for the next POLLOUT.
  connection.Outgoing.erase(0, static_cast<std::size_t>(sent));
  if (connection.State == TState::Draining && connection.Outgoing.empty()) {
    Close(Key);
  }
}

void TRepeater::BlockComplete(unsigned long Key) {
  TConnection& connection = FConnections.at(Key);
  const char* side = SideName(connection.Side);
  const auto id = ParseIdBlock(connection.Block);
  if (!id) {
    Event(std::string("bad-block ") + side + " " + Printable(connection.Block));
    Close(Key);
    return;
  }
  connection.Id = *id;
  connection.State = TState::Waiting;
  Event(std::string(side) + "-id " + connection.Id);

  unsigned long peer = 0;
  // Close erases otherKey from the map during this loop, so the loop must break at once. Only then
  // can the second search find a waiting peer of the other side.
  for (auto& [otherKey, other] : FConnections) {
    if (otherKey == Key || other.State != TState::Waiting || other.Id != connection.Id) {
      continue;
    }
    if (other.Side == connection.Side) {
      Event("replaced " + other.Id + " " + side);
      Close(otherKey);
      break;  // at most one of a side and ID is ever waiting
    }
  }
  for (auto& [otherKey, other] : FConnections) {
    if (other.State == TState::Waiting && other.Side != connection.Side &&
        other.Id == connection.Id) {
      peer = otherKey;
      break;
    }
  }
  if (peer == 0) {
    return;
  }
  TConnection& other = FConnections.at(peer);
  // Each side's held bytes become the other side's Outgoing, so they go out ahead of anything
  // relayed later.
  connection.State = other.State = TState::Paired;
  connection.Peer = peer;
  other.Peer = Key;
  other.Outgoing += connection.Held;
  connection.Outgoing += other.Held;
  connection.Held.clear();
  other.Held.clear();
  Event("paired " + connection.Id);
}

void TRepeater::EndPair(unsigned long Key) {
  // The peer's key is read before Close erases this entry.
  const unsigned long peer = FConnections.at(Key).Peer;
  Event("closed " + FConnections.at(Key).Id);
  Close(Key);
  TConnection& survivor = FConnections.at(peer);
  // A survivor with nothing left to write closes at once. Otherwise it drains, and Since is reset
  // so that DrainTime counts from now.
  if (survivor.Outgoing.empty()) {
    Close(peer);
    return;
  }
  survivor.State = TState::Draining;
  survivor.Since = TClock::now();
}

void TRepeater::Close(unsigned long Key) {
  const int fd = FConnections.at(Key).Socket.Get();
  // Closing a socket with bytes still unread makes the system reset the
  // connection, and a reset can cost the peer what was written to it last
  // but not yet read: so read what is there, then say the end in order.
  char sink[ChunkSize];
  // At most 64 reads of 64 KiB each, that is 4 MiB. On a non-blocking socket the loop also stops
  // as soon as nothing is waiting.
  for (int i = 0; i < 64 && ::read(fd, sink, sizeof sink) > 0; ++i) {
  }
  ::shutdown(fd, SHUT_WR);
  FConnections.erase(Key);
}

void TRepeater::DropOverdue(TClock::time_point Now) {
  // Keys are collected first and closed after the loop, because Close erases from the map being
  // walked.
  std::vector<unsigned long> overdue;
  for (const auto& [key, connection] : FConnections) {
    // A drain that runs out of time closes without an event.
    if (connection.State == TState::Draining && Now - connection.Since >= DrainTime) {
      overdue.push_back(key);
      continue;
    }
    const bool unpaired =
        connection.State == TState::ReadingBlock || connection.State == TState::Waiting;
    // A DropUnpairedMs of 0 turns dropping off. With 400, a connection accepted at 100 ms is
    // dropped on the first pass at or after 500 ms.
    if (unpaired && FConfig.DropUnpairedMs > 0 &&
        Now - connection.Since >= std::chrono::milliseconds(FConfig.DropUnpairedMs)) {
      std::string text = "dropped ";
      // A connection still reading its block has no Id yet, so the event reads "dropped server" or
      // "dropped viewer".
      if (!connection.Id.empty()) {
        text += connection.Id + " ";
      }
      Event(text + SideName(connection.Side));
      overdue.push_back(key);
    }
  }
  for (unsigned long key : overdue) {
    Close(key);
  }
}

TRepeater::TClock::time_point TRepeater::NextDeadline(TClock::time_point End) const {
  TClock::time_point next = End;
  // The earliest of End, the end of each drain and each unpaired drop time, so that ppoll wakes
  // when DropOverdue has work to do. Paired connections add no deadline.
  for (const auto& [key, connection] : FConnections) {
    if (connection.State == TState::Draining) {
      next = std::min(next, connection.Since + DrainTime);
    } else if (FConfig.DropUnpairedMs > 0 &&
               (connection.State == TState::ReadingBlock || connection.State == TState::Waiting)) {
      next = std::min(next, connection.Since + std::chrono::milliseconds(FConfig.DropUnpairedMs));
    }
  }
  return next;
}
