#pragma once

// The lines of one descriptor (a program's output read by a test), each
// waited for with a bound. The descriptor stays its owner's; the reader
// only reads it.

#include <optional>
#include <string>
#include <vector>

class TLineReader {
 public:
  // The next line without its line feed, waiting at most TimeoutMs; at the
  // end of the output an unfinished last line counts as a line. Nothing on
  // timeout or at the end (AtEnd then tells which).
  std::optional<std::string> Next(int Fd, long TimeoutMs);

  // True once the output has ended (or its read failed) and every line has
  // been handed out.
  bool AtEnd() const { return FAtEnd && FPending.empty(); }

  // Every line handed out so far.
  const std::vector<std::string>& Lines() const { return FLines; }

 private:
  std::string FPending;  // output after the last complete line
  std::vector<std::string> FLines;
  bool FAtEnd = false;
};
