/*
 * Next hands out one buffered line at a time and reads the descriptor only when FPending holds no
 * complete line. Every poll gets what is left of a single deadline, so retries after EINTR do not
 * lengthen the wait. End of output or a read error sets FAtEnd, and after that an unfinished rest
 * counts as a last line.
 */
#include "LineReader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

std::optional<std::string> TLineReader::Next(int Fd, long TimeoutMs) {
  using TClock = std::chrono::steady_clock;
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    const std::size_t feed = FPending.find('\n');
    // At the end, a rest without a line feed is a line too: output "a\nb" gives "a", then "b",
    // then nothing.
    if (feed != std::string::npos || (FAtEnd && !FPending.empty())) {
      const std::size_t length = feed != std::string::npos ? feed : FPending.size();
      FLines.push_back(FPending.substr(0, length));
      FPending.erase(0, feed != std::string::npos ? feed + 1 : length);
      return FLines.back();
    }
    if (FAtEnd) {
      return std::nullopt;
    }
    if (Fd < 0) {  // closed by its owner: nothing more can come
      FAtEnd = true;
      continue;
    }
    const long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    pollfd entry{Fd, POLLIN, 0};
    // A deadline already passed gives a timeout of 0, so poll only checks and does not block.
    const int ready = ::poll(&entry, 1, static_cast<int>(std::max(left, 0L)));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return std::nullopt;
    }
    char chunk[4096];
    const ssize_t got = ::read(Fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    // A read error ends the output just as end of file does.
    if (got <= 0) {
      FAtEnd = true;
      continue;
    }
    FPending.append(chunk, static_cast<std::size_t>(got));
  }
}
