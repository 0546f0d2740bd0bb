#pragma once

// The few socket operations the test repeater, the test viewer and their
// tests share. Everything stays on 127.0.0.1 (or the host the viewer is
// given); every wait is bounded. Failures raise ENet with
// "what: strerror (errno)" or a plain description.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "FileDescriptor.h"

class ENet : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using TDeadline = std::chrono::steady_clock::time_point;

// A deadline Milliseconds from now.
TDeadline DeadlineIn(long Milliseconds);

// A TCP socket listening on 127.0.0.1:Port (0 picks a free port), with
// SO_REUSEADDR so that a port just given up can be taken again at once.
TFileDescriptor ListenLoopback(std::uint16_t Port);

// The local port a socket is bound to.
std::uint16_t LocalPort(int Fd);

// Connects to Host (a dotted IPv4 address) and Port, waiting no longer
// than the deadline. The socket returned is blocking.
TFileDescriptor ConnectTo(const std::string& Host, std::uint16_t Port, TDeadline Deadline);

// Accepts one connection, waiting no longer than the deadline.
TFileDescriptor AcceptBefore(int Listener, TDeadline Deadline);

// Reads exactly Count bytes. Raises "<What>: connection closed" at end of
// file, "<What>: timed out" past the deadline.
void ReadExact(int Fd, void* Buffer, std::size_t Count, TDeadline Deadline, const char* What);

// Reads what arrives until the deadline or end of file; false at end of
// file, true when the deadline came first. The bytes go nowhere.
bool DiscardUntil(int Fd, TDeadline Deadline);

// Writes every byte, waiting no longer than the deadline. SIGPIPE is never
// raised: a peer that has gone is an ENet like any other failure.
void WriteAll(int Fd, const void* Data, std::size_t Count, TDeadline Deadline, const char* What);
