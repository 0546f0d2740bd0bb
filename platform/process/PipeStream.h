#pragma once

// The parent's ends of a child's pipes. Each stream owns its descriptor and
// closes it when destroyed. The pipes stay in blocking mode.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Exception.h"
#include "FileDescriptor.h"

// A read or write on a pipe that did not do what was asked.
class EPipeStream : public Exception {
 public:
  using Exception::Exception;
};

// Reads from the read end of a pipe (a child's standard output or error).
class TInputPipeStream {
 public:
  explicit TInputPipeStream(TFileDescriptor fd) : FHandle(std::move(fd)) {}

  int Handle() const { return FHandle.Get(); }

  // The bytes that can be read without waiting (FIONREAD). Never waits;
  // 0 when the pipe is empty, at end of file, and when the request fails.
  std::uint32_t NumBytesAvailable() const;

  // True when the writing end has been closed and nothing is left to read.
  // Never waits (a poll with a zero timeout).
  bool AtEndOfFile() const;

  // One read of exactly one byte. Blocks while the pipe is empty and the
  // writer is still there; EPipeStream when the read yields no byte.
  std::uint8_t ReadByte();

  // One read of up to Count bytes (EINTR retried); 0 at end of file.
  // Blocks while the pipe is empty; EPipeStream when the read fails.
  std::size_t Read(void* Buffer, std::size_t Count);

  // Reads and throws away what the pipe holds right now, without waiting.
  // Returns the number of bytes dropped; a failing read just ends it.
  std::size_t Discard();

 private:
  TFileDescriptor FHandle;
};

// Writes to the write end of a pipe (a child's standard input).
class TOutputPipeStream {
 public:
  explicit TOutputPipeStream(TFileDescriptor fd) : FHandle(std::move(fd)) {}

  int Handle() const { return FHandle.Get(); }

  // Writes every byte of Data, waiting while the pipe is full; EPipeStream
  // when a write fails.
  void Write(std::string_view Data);

 private:
  TFileDescriptor FHandle;
};
