#include "LogWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "FileDescriptor.h"

namespace {

// A pipe whose reader reads only when told to.
struct TSlowReader {
  TSlowReader() {
    EXPECT_TRUE(MakePipe(Pipe));
    ::fcntl(Pipe.WriteEnd.Get(), F_SETPIPE_SZ, 4096);
    ::fcntl(Pipe.ReadEnd.Get(), F_SETFL, O_NONBLOCK);
  }
  // Every line there is now.
  std::vector<std::string> ReadAll() {
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(Pipe.ReadEnd.Get(), chunk, sizeof chunk)) > 0) {
      Text.append(chunk, static_cast<std::size_t>(n));
    }
    std::vector<std::string> lines;
    std::istringstream in(Text);
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }
  // The reader reads until the writer has nothing left; every line.
  std::vector<std::string> Drain(TLogWriter& writer) {
    for (int i = 0; i < 1000 && (writer.Flush(), writer.Waiting()); ++i) {
      ReadAll();
    }
    return ReadAll();
  }
  TPipe Pipe;
  std::string Text;
};

// A reader that does not read never holds the writer up; x11vnc's lines
// beyond the queue are dropped and counted, the stand-in's own kept.
TEST(LogWriter, AFullPipeDropsX11vncsLinesButNeverTheOwnOnes) {
  TSlowReader reader;
  TLogWriter writer(reader.Pipe.WriteEnd.Get(), 16 * 1024);
  const std::string line(99, 'x');
  for (int i = 0; i < 2000; ++i) {
    writer.Pass(line);
    writer.Flush();  // returns at once although nobody reads
  }
  writer.Own("Client Connected");
  writer.Flush();
  EXPECT_TRUE(writer.Waiting());
  // The reader reads again: room for the rest.
  reader.Drain(writer);
  writer.Pass("after");
  const std::vector<std::string> lines = reader.Drain(writer);
  ASSERT_FALSE(lines.empty());
  std::size_t passed = 0;
  std::size_t connected = 0;
  std::string count;
  for (const std::string& got : lines) {
    passed += got == line;
    connected += got == "Client Connected";
    if (got.find("lines of x11vnc's log were dropped") != std::string::npos) {
      count = got;
    }
  }
  EXPECT_EQ(connected, 1u);
  EXPECT_GT(passed, 0u);
  EXPECT_LT(passed, 2000u);
  EXPECT_EQ(count, "OSXvnc-server: " + std::to_string(2000 - passed) +
                       " lines of x11vnc's log were dropped while the log was not read");
  EXPECT_EQ(lines.back(), "after");
}

TEST(LogWriter, LinesGoOutWholeAndInOrder) {
  TSlowReader reader;
  TLogWriter writer(reader.Pipe.WriteEnd.Get());
  // Longer than what a pipe takes at once.
  const std::string longLine(10000, 'y');
  writer.Pass("one");
  writer.Pass(longLine);
  writer.Own("two");
  EXPECT_EQ(reader.Drain(writer), (std::vector<std::string>{"one", longLine, "two"}));
}

TEST(LogWriter, AReaderThatHasGoneIsNoticed) {
  TSlowReader reader;
  TLogWriter writer(reader.Pipe.WriteEnd.Get());
  reader.Pipe.ReadEnd.Close();
  ::signal(SIGPIPE, SIG_IGN);
  writer.Own("Client Connected");
  EXPECT_FALSE(writer.Flush());
  EXPECT_TRUE(writer.ReaderGone());
  EXPECT_FALSE(writer.Waiting());
}

}  // namespace
