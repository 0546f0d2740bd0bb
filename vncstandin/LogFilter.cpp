#include "LogFilter.h"

namespace {

constexpr std::string_view KDisconnected = "disconnected";
constexpr std::string_view KClientConnected = "Client Connected";

bool Holds(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}

}  // namespace

std::string NeutralLine(std::string Line) {
  // Each change turns one lower-case letter into a capital or the reverse
  // at a place where the text stood; repeat until neither is left, so that
  // no change can make a new occurrence out of the letters around it.
  while (true) {
    std::size_t at = Line.find(KDisconnected);
    if (at != std::string::npos) {
      Line[at] = 'D';
      continue;
    }
    at = Line.find(KClientConnected);
    if (at != std::string::npos) {
      Line[at + 7] = 'c';
      continue;
    }
    return Line;
  }
}

bool HoldsToolText(std::string_view Line) {
  return Holds(Line, KDisconnected) || Holds(Line, KClientConnected);
}

TX11vncMark MarkOf(std::string_view Line) {
  if (Holds(Line, "XOpenDisplay") && Holds(Line, "failed")) {
    return TX11vncMark::DisplayFailed;
  }
  if (Holds(Line, "shmget") && (Holds(Line, "failed") || Holds(Line, "No space left"))) {
    return TX11vncMark::SharedMemoryFailed;
  }
  return TX11vncMark::None;
}
