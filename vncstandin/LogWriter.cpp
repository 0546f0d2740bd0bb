/*
 * Pass and Own add whole lines to a queue that Flush writes out in pieces of at most PIPE_BUF.
 * Each piece goes only after a zero-timeout poll reports POLLOUT. Once the reader is seen gone,
 * the queue is cleared and Queue accepts nothing more.
 */
#include "LogWriter.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "Session.h"

TLogWriter::TLogWriter(int Fd, std::size_t QueueLimit) : FFd(Fd), FLimit(QueueLimit) {}

void TLogWriter::Queue(const std::string& Line) {
  if (FGone) {
    return;
  }
  // FQueued counts each line with its line feed, which matches the + 1 in Pass. Own's lines count
  // as well, so they can push later Pass lines over the limit.
  FQueue.push_back(Line + "\n");
  FQueued += FQueue.back().size();
}

void TLogWriter::ReportDropped() {
  if (FDropped > 0) {
    Queue(OwnLine(std::to_string(FDropped) +
                  " lines of x11vnc's log were dropped while the log was not read"));
    FDropped = 0;
  }
}

void TLogWriter::Pass(const std::string& Line) {
  // With the 256 KiB default (262,144) and 262,100 bytes queued, a 100-byte line needs 101 and is
  // dropped.
  if (FQueued + Line.size() + 1 > FLimit) {
    ++FDropped;
    return;
  }
  // The count goes in first, so it comes before the line that found room.
  ReportDropped();
  Queue(Line);
}

void TLogWriter::Own(const std::string& Line) {
  ReportDropped();
  Queue(Line);
}

bool TLogWriter::Flush() {
  while (!FGone && !FQueue.empty()) {
    const std::string& line = FQueue.front();
    std::size_t piece = line.size() - FOffset;
    if (piece > PIPE_BUF) {
      piece = PIPE_BUF;
    }
    // Never more than the descriptor says it takes: one write per poll.
    pollfd out = {FFd, POLLOUT, 0};
    if (::poll(&out, 1, 0) <= 0 || (out.revents & POLLOUT) == 0) {
      // Only POLLERR or POLLNVAL mark the reader gone; a mere lack of room leaves the queue for a
      // later call.
      if ((out.revents & (POLLERR | POLLNVAL)) != 0) {
        FGone = true;
      }
      break;
    }
    ssize_t n = ::write(FFd, line.data() + FOffset, piece);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      break;
    }
    // A zero-byte write or any other error ends the writer for good.
    if (n <= 0) {
      FGone = true;
      break;
    }
    FOffset += static_cast<std::size_t>(n);
    if (FOffset == line.size()) {
      FQueued -= line.size();
      FQueue.pop_front();
      FOffset = 0;
    }
  }
  if (FGone) {
    FQueue.clear();
    FQueued = 0;
  }
  return !FGone;
}

void TLogWriter::FlushWithin(int TimeoutMs) {
  using TClock = std::chrono::steady_clock;
  const TClock::time_point end = TClock::now() + std::chrono::milliseconds(TimeoutMs);
  // Flush runs before the deadline check, so one last write is tried after each poll wait.
  while (Flush() && Waiting()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now()).count();
    if (left <= 0) {
      return;
    }
    pollfd out = {FFd, POLLOUT, 0};
    ::poll(&out, 1, static_cast<int>(left));
  }
}
