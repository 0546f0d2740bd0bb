/*
 * The constructor resolves the repeater and starts a non-blocking connect to the first address
 * that takes one. After poll, Check reads the outcome through SO_ERROR; on failure, TryNext moves
 * down the getaddrinfo list. FNext points past the address being tried, and an empty FSocket means
 * the list is spent.
 */
#include "RepeaterDial.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

std::string IdBlock(const std::string& Id) {
  std::string block = "ID:" + Id;
  // resize pads with NUL bytes: "ID:1234" is 7 bytes, followed by 243 NULs.
  block.resize(KIdBlockSize, '\0');
  return block;
}

TRepeaterDial::TRepeaterDial(const std::string& Host, unsigned Port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(Port);
  // On a failed lookup FNext stays null, so TryNext leaves FSocket empty and Done() is true at
  // once.
  if (::getaddrinfo(Host.c_str(), service.c_str(), &hints, &found) == 0) {
    FAddresses.reset(found);
    FNext = found;
  }
  TryNext();
}

void TRepeaterDial::TryNext() {
  FSocket.Close();
  for (; FNext != nullptr; FNext = FNext->ai_next) {
    TFileDescriptor socket(::socket(
        FNext->ai_family, FNext->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, FNext->ai_protocol));
    if (!socket.Valid()) {
      continue;
    }
    // The screen's updates are written in pieces that belong together;
    // Nagle's wait would only delay them, as x11vnc's own sockets know.
    int one = 1;
    ::setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int result;
    do {
      result = ::connect(socket.Get(), FNext->ai_addr, FNext->ai_addrlen);
    } while (result < 0 && errno == EINTR);
    // EINPROGRESS is the usual answer of a non-blocking connect; any other error skips to the next
    // address.
    if (result == 0 || errno == EINPROGRESS) {
      FSocket = std::move(socket);
      FConnected = result == 0;
      FNext = FNext->ai_next;
      return;
    }
  }
}

bool TRepeaterDial::Check() {
  if (FConnected || !FSocket.Valid()) {
    return FConnected;
  }
  int error = 0;
  socklen_t length = sizeof error;
  // A failed getsockopt counts as a failed attempt, like a nonzero SO_ERROR.
  if (::getsockopt(FSocket.Get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
    FConnected = true;
    return true;
  }
  TryNext();
  return FConnected;
}

TFileDescriptor TRepeaterDial::TakeConnected() {
  if (!FConnected) {
    return TFileDescriptor();
  }
  // FConnected is cleared, so a second call returns an empty descriptor.
  FConnected = false;
  return std::move(FSocket);
}
