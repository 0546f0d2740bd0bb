#pragma once

// TLogWriter writes the stand-in's standard error (the tool's pipe) without
// ever waiting for its reader: lines queue and go out whenever poll says
// the descriptor takes bytes, in pieces of at most PIPE_BUF, which a pipe
// that polls writable always takes whole. So a reader that stops reading
// never makes the stand-in deaf to signals or to x11vnc's end.
//
// While the queue is full, x11vnc's lines are dropped and counted, and one
// line tells how many once there is room again; the stand-in's own lines
// (the two marks, the closing line) are always kept.

#include <cstddef>
#include <deque>
#include <string>

class TLogWriter {
 public:
  // Fd is written; QueueLimit bounds the bytes that x11vnc's lines may
  // take in the queue.
  explicit TLogWriter(int Fd, std::size_t QueueLimit = 256 * 1024);

  // Queues x11vnc's Line (without line feed); dropped when the queue is full.
  void Pass(const std::string& Line);
  // Queues a line of the stand-in's own, whatever the queue holds.
  void Own(const std::string& Line);

  // Writes what the descriptor takes now. False once the reader has gone
  // (EPIPE, or another write error); nothing is queued after that.
  bool Flush();
  // True when the queue holds bytes: poll the descriptor for POLLOUT.
  bool Waiting() const { return !FQueue.empty(); }
  bool ReaderGone() const { return FGone; }
  // Writes the rest, waiting at most TimeoutMs for the reader in all.
  void FlushWithin(int TimeoutMs);

 private:
  void Queue(const std::string& Line);
  // Queues the count of the lines dropped since the last count, if any.
  void ReportDropped();

  int FFd;
  std::size_t FLimit;
  std::deque<std::string> FQueue;  // whole lines, each with its line feed
  std::size_t FQueued = 0;         // bytes in FQueue
  std::size_t FOffset = 0;         // bytes of the first line already written
  std::size_t FDropped = 0;        // lines dropped since the last report
  bool FGone = false;
};
