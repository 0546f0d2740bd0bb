/*
 * Blocking reads and writes on a child's pipe ends, with EINTR retried and failures raised as
 * EPipeStream; the FIONREAD byte count lets AtEndOfFile and Discard ask without waiting.
 */
#include "PipeStream.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

std::uint32_t TInputPipeStream::NumBytesAvailable() const {
  int count = 0;
  // A failed ioctl reads as an empty pipe rather than as an error.
  if (::ioctl(FHandle.Get(), FIONREAD, &count) != 0) {
    return 0;
  }
  return static_cast<std::uint32_t>(count);
}

bool TInputPipeStream::AtEndOfFile() const {
  pollfd entry{FHandle.Get(), POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&entry, 1, 0);
  } while (ready < 0 && errno == EINTR);
  // Zero means nothing is pending yet and a negative count means a failed poll; neither proves end
  // of file.
  if (ready <= 0) {
    return false;
  }
  // POLLHUP comes with POLLIN while bytes remain; those are read first.
  return (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && NumBytesAvailable() == 0;
}

std::uint8_t TInputPipeStream::ReadByte() {
  std::uint8_t byte = 0;
  ssize_t n;
  do {
    n = ::read(FHandle.Get(), &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1) {
    return byte;
  }
  // A zero-byte read means every writer has closed its end.
  if (n == 0) {
    throw EPipeStream("Read from pipe: end of file");
  }
  throw EPipeStream(PosixErrorMessage("Read from pipe", errno));
}

std::size_t TInputPipeStream::Read(void* Buffer, std::size_t Count) {
  ssize_t n;
  do {
    n = ::read(FHandle.Get(), Buffer, Count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    throw EPipeStream(PosixErrorMessage("Read from pipe", errno));
  }
  return static_cast<std::size_t>(n);
}

std::size_t TInputPipeStream::Discard() {
  char scratch[16384];
  std::size_t total = 0;
  // Asking first keeps the blocking read from ever waiting: only what the
  // pipe already holds is read.
  for (std::uint32_t available = NumBytesAvailable(); available > 0;
       available = NumBytesAvailable()) {
    // Each read asks for at most the scratch size, so 40000 pending bytes are dropped as 16384,
    // 16384 and 7232.
    std::size_t want = available < sizeof scratch ? available : sizeof scratch;
    ssize_t n;
    do {
      n = ::read(FHandle.Get(), scratch, want);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      break;
    }
    total += static_cast<std::size_t>(n);
  }
  return total;
}

void TOutputPipeStream::Write(std::string_view Data) {
  while (!Data.empty()) {
    ssize_t n = ::write(FHandle.Get(), Data.data(), Data.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw EPipeStream(PosixErrorMessage("Write to pipe", errno));
    }
    // A partial write leaves the rest of Data for the next pass of the loop.
    Data.remove_prefix(static_cast<std::size_t>(n));
  }
}
