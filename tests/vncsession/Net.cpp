/*
 * Socket helpers for tests on IPv4 loopback, each bounded by an absolute steady-clock deadline.
 * Every wait goes through WaitFor, which polls with the deadline's remaining time and retries on
 * EINTR. Errors throw ENet with the operation and the system's message. A passed deadline throws
 * "timed out", except in DiscardUntil, where reaching it is the expected outcome. Sockets are
 * created close-on-exec and come back wrapped in TFileDescriptor.
 */
#include "Net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The error number is passed in rather than read from errno, so ConnectTo can pass the value it
// got from SO_ERROR.
[[noreturn]] void Fail(const std::string& what, int error) {
  throw ENet(what + ": " + std::strerror(error));
}

// What is left of the deadline, for poll: never negative, at most a day.
int PollTimeout(TDeadline Deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      Deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) {
    return 0;
  }
  // The cap keeps the value within poll's int: 30 days is 2,592,000,000 ms, more than an int's
  // 2,147,483,647.
  return static_cast<int>(std::min<long>(left.count(), 86'400'000L));
}

// Waits for Events on Fd; false when the deadline passed first.
bool WaitFor(int Fd, short Events, TDeadline Deadline, const char* What) {
  for (;;) {
    pollfd entry{Fd, Events, 0};
    const int ready = ::poll(&entry, 1, PollTimeout(Deadline));
    if (ready > 0) {
      return true;
    }
    if (ready == 0) {
      return false;
    }
    if (errno != EINTR) {
      Fail(What, errno);
    }
  }
}

sockaddr_in Address(const std::string& Host, std::uint16_t Port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(Port);
  // inet_pton returns 1 only for a dotted IPv4 address, so a name such as "localhost" is refused.
  if (::inet_pton(AF_INET, Host.c_str(), &address.sin_addr) != 1) {
    throw ENet("not an IPv4 address: " + Host);
  }
  return address;
}

}  // namespace

TDeadline DeadlineIn(long Milliseconds) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
}

TFileDescriptor ListenLoopback(std::uint16_t Port) {
  TFileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.Valid()) {
    Fail("socket", errno);
  }
  const int on = 1;
  // SO_REUSEADDR lets a fixed port be bound again while an earlier connection on it is still in
  // TIME_WAIT.
  if (::setsockopt(socket.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    Fail("setsockopt SO_REUSEADDR", errno);
  }
  // Port 0 lets the system pick a free port, which LocalPort reads back.
  const sockaddr_in address = Address("127.0.0.1", Port);
  if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    Fail("bind 127.0.0.1:" + std::to_string(Port), errno);
  }
  if (::listen(socket.Get(), 16) != 0) {
    Fail("listen", errno);
  }
  return socket;
}

std::uint16_t LocalPort(int Fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(Fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    Fail("getsockname", errno);
  }
  return ntohs(address.sin_port);
}

TFileDescriptor ConnectTo(const std::string& Host, std::uint16_t Port, TDeadline Deadline) {
  const sockaddr_in address = Address(Host, Port);
  const std::string what = "connect " + Host + ":" + std::to_string(Port);
  // Non-blocking while connecting, so that the wait has the deadline.
  TFileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.Valid()) {
    Fail("socket", errno);
  }
  // A connect to loopback can succeed at once and return 0; then there is nothing to wait for.
  if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) {
      Fail(what, errno);
    }
    if (!WaitFor(socket.Get(), POLLOUT, Deadline, what.c_str())) {
      throw ENet(what + ": timed out");
    }
    // Once the socket is writable, SO_ERROR holds the connect's outcome: 0 on success, otherwise
    // an error such as ECONNREFUSED.
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
      Fail(what, error);
    }
  }
  // Back to blocking mode, so later calls rely on WaitFor rather than EAGAIN for their bounds.
  const int flags = ::fcntl(socket.Get(), F_GETFL);
  ::fcntl(socket.Get(), F_SETFL, flags & ~O_NONBLOCK);
  return socket;
}

TFileDescriptor AcceptBefore(int Listener, TDeadline Deadline) {
  if (!WaitFor(Listener, POLLIN, Deadline, "accept")) {
    throw ENet("accept: timed out");
  }
  // accept4 sets close-on-exec as part of the accept, so a child started at that moment cannot
  // inherit the socket.
  TFileDescriptor socket(::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC));
  if (!socket.Valid()) {
    Fail("accept", errno);
  }
  return socket;
}

void ReadExact(int Fd, void* Buffer, std::size_t Count, TDeadline Deadline, const char* What) {
  auto* bytes = static_cast<unsigned char*>(Buffer);
  std::size_t done = 0;
  while (done < Count) {
    if (!WaitFor(Fd, POLLIN, Deadline, What)) {
      throw ENet(std::string(What) + ": timed out");
    }
    // Asks only for what is still missing, so a short read just goes around the loop again.
    const ssize_t got = ::read(Fd, bytes + done, Count - done);
    if (got == 0) {
      throw ENet(std::string(What) + ": connection closed");
    }
    if (got < 0) {
      // After poll reports readable, a read can still return EAGAIN; the loop polls again with the
      // same deadline.
      if (errno == EINTR || errno == EAGAIN) {
        continue;
      }
      Fail(What, errno);
    }
    done += static_cast<std::size_t>(got);
  }
}

// Reads and drops everything until the deadline; true when the connection stayed open until then,
// false when the peer closed or reset it first.
bool DiscardUntil(int Fd, TDeadline Deadline) {
  char sink[65536];
  while (WaitFor(Fd, POLLIN, Deadline, "read")) {
    const ssize_t got = ::read(Fd, sink, sizeof sink);
    if (got == 0) {
      return false;
    }
    if (got < 0 && errno != EINTR && errno != EAGAIN) {
      // A reset counts as the end of the connection.
      return false;
    }
  }
  return true;
}

void WriteAll(int Fd, const void* Data, std::size_t Count, TDeadline Deadline, const char* What) {
  const auto* bytes = static_cast<const unsigned char*>(Data);
  std::size_t done = 0;
  while (done < Count) {
    if (!WaitFor(Fd, POLLOUT, Deadline, What)) {
      throw ENet(std::string(What) + ": timed out");
    }
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE, which
    // would end the test process.
    const ssize_t sent = ::send(Fd, bytes + done, Count - done, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        continue;
      }
      Fail(What, errno);
    }
    done += static_cast<std::size_t>(sent);
  }
}
