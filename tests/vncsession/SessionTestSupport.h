#pragma once

// What the repeater and viewer tests share: the repeater run on free ports,
// raw connections to either side, and a scripted RFB server of the test's
// own that dials the repeater the way x11vnc does.

#include <cstdint>
#include <memory>
#include <string>

#include "FileDescriptor.h"
#include "ProgramRun.h"

// The repeater on free ports of 127.0.0.1, with Options added to its
// command line, ending by itself after MaxSeconds; its two port lines read.
class TRepeaterRun {
 public:
  explicit TRepeaterRun(const std::string& Options = "", long MaxSeconds = 60);

  TProgramRun& Program() { return *FProgram; }
  std::uint16_t ServerPort() const { return FServerPort; }
  std::uint16_t ViewerPort() const { return FViewerPort; }

  // A server's connection that has sent the ID block for Digits.
  TFileDescriptor DialAsServer(const std::string& Digits);
  // A viewer's connection that has read the greeting and sent its block.
  TFileDescriptor JoinAsViewer(const std::string& Digits);

 private:
  std::unique_ptr<TProgramRun> FProgram;
  std::uint16_t FServerPort = 0;
  std::uint16_t FViewerPort = 0;
};

std::string RepeaterPath();
std::string ViewerPath();

// Sends Text, reads exactly Count bytes: with a five-second bound.
void Send(int Fd, const std::string& Text);
std::string Receive(int Fd, std::size_t Count);
// True when the peer closes Fd within TimeoutMs (what arrives meanwhile is
// thrown away).
bool ClosedWithin(int Fd, long TimeoutMs);
