#include "StandInRun.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include <iostream>

#include "ProgramRun.h"

namespace standin {

namespace {

using TClock = std::chrono::steady_clock;

// Milliseconds left until Deadline; this goes negative once it has passed, so callers test for <=
// 0.
long LeftMs(TClock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
}

void KillAndCollect(pid_t pid) {
  ::kill(pid, SIGKILL);
  // Retries only when a signal interrupts the wait; any other failure, such as a pid already
  // reaped, ends the loop instead of hanging.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// The state letter and the parent of Pid from /proc/<pid>/stat.
bool ReadStat(pid_t pid, char& state, pid_t& parent) {
  const std::optional<testsupport::TProcStat> stat = testsupport::ProcStat(pid);
  if (!stat) {
    return false;
  }
  state = stat->State;
  parent = stat->Parent;
  return true;
}

}  // namespace

std::string StandInPath() {
  return ZUDIDO_STANDIN;
}

std::optional<std::string> OnPath(const std::string& Name) {
  const char* path = std::getenv("PATH");
  // An unset PATH reads as empty, so nothing is found and the result is nullopt.
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = dir + "/" + Name;
    // Empty entries, as in "a::b", are skipped rather than taken as the current directory.
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

std::vector<std::string> StandInEnvironment(const std::string& Path, const std::string& Display) {
  // The child gets only these variables. For example, ("/usr/bin:/bin", ":5") gives
  // PATH=/usr/bin:/bin, DISPLAY=:5, and HOME if the test has one.
  std::vector<std::string> environment = {"PATH=" + Path};
  if (!Display.empty()) {
    environment.push_back("DISPLAY=" + Display);
  }
  if (const char* home = std::getenv("HOME")) {
    environment.push_back(std::string("HOME=") + home);
  }
  return environment;
}

TStandInRun::TStandInRun(const std::vector<std::string>& Arguments,
                         const std::vector<std::string>& Environment) {
  TPipe error;
  if (!MakePipe(error)) {
    throw std::runtime_error("no pipe for the stand-in");
  }
  std::vector<std::string> argv = {StandInPath()};
  argv.insert(argv.end(), Arguments.begin(), Arguments.end());
  // The child's standard error is the pipe's write end; the read end is kept so lines can be read
  // with timeouts.
  FProcessID = LaunchProgram(argv, Environment, -1, error.WriteEnd.Get());
  FStderr = std::move(error.ReadEnd);
}

TStandInRun::~TStandInRun() {
  // A failed test shows what the stand-in said.
  if (testing::Test::HasFailure()) {
    ReadRest();
    std::cerr << "the stand-in's standard error:\n";
    for (const std::string& line : FReader.Lines()) {
      std::cerr << "  " << line << "\n";
    }
  }
  // Only a child not yet reaped is killed, so a pid the system may have reused is never signalled.
  if (!FCollected) {
    KillAndCollect(FProcessID);
  }
}

std::optional<std::string> TStandInRun::NextLine(long TimeoutMs) {
  std::optional<std::string> line = FReader.Next(FStderr.Get(), TimeoutMs);
  // At the end of the output the descriptor is closed, which ends the reading loop in WaitForExit.
  if (FReader.AtEnd()) {
    FStderr.Close();
  }
  return line;
}

std::string TStandInRun::WaitForLine(const std::string& Text, long TimeoutMs) {
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(TimeoutMs);
  // Lines read earlier, for instance by an earlier WaitForLine, are searched first, so a line that
  // came before this call is still found.
  for (const std::string& line : FReader.Lines()) {
    if (line.find(Text) != std::string::npos) {
      return line;
    }
  }
  // Each wait is at least 1 ms, so a deadline that has passed never gives a zero or negative wait.
  // The loop ends when NextLine yields nothing, at end of output or on timeout.
  while (std::optional<std::string> line = NextLine(std::max(LeftMs(deadline), 1L))) {
    if (line->find(Text) != std::string::npos) {
      return *line;
    }
  }
  std::string seen;
  for (const std::string& line : FReader.Lines()) {
    seen += "\n  " + line;
  }
  throw std::runtime_error("\"" + Text + "\" did not come; lines read:" + seen);
}

void TStandInRun::ReadRest() {
  while (NextLine(0)) {
  }
}

int TStandInRun::WaitForExit(long TimeoutMs) {
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(TimeoutMs);
  // Standard error is read first, within the same deadline, so Lines() is complete when the status
  // comes back; only then is the child polled.
  while (FStderr.Valid() && LeftMs(deadline) > 0) {
    NextLine(LeftMs(deadline));
  }
  while (!FCollected) {
    int status = 0;
    // Polls every 2 ms without blocking. If reading standard error used up the whole TimeoutMs, a
    // child still running at that point is killed and -1 returned.
    pid_t got = ::waitpid(FProcessID, &status, WNOHANG);
    if (got == FProcessID) {
      FCollected = true;
      return status;
    }
    if (LeftMs(deadline) <= 0) {
      KillAndCollect(FProcessID);
      FCollected = true;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

void TStandInRun::Signal(int Number) const {
  // Skipped after collection, for the same reason as in the destructor.
  if (!FCollected) {
    ::kill(FProcessID, Number);
  }
}

TXvfb::TXvfb() {
  std::optional<std::string> xvfb = OnPath("Xvfb");
  if (!xvfb) {
    throw std::runtime_error("Xvfb is not installed");
  }
  TPipe numbers;
  if (!MakePipe(numbers)) {
    throw std::runtime_error("no pipe for Xvfb");
  }
  // The write end becomes Xvfb's standard output, which it uses for
  // nothing else: -displayfd 1 writes the display number there.
  // -noreset: an X server resets when its last client leaves, and one
  // that connects during the reset (the next x11vnc) is turned away.
  FProcessID = LaunchProgram(
      {*xvfb, "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "640x480x24"},
      {"PATH=/usr/bin:/bin"}, numbers.WriteEnd.Get(), -1);
  // With the parent's copy of the write end closed, read returns 0 if Xvfb exits early, instead of
  // the wait running to the deadline.
  numbers.WriteEnd.Close();
  std::string text;
  const TClock::time_point deadline = TClock::now() + std::chrono::seconds(10);
  // Reads up to the first line feed; for example, "5\n" gives FDisplay ":5".
  while (text.find('\n') == std::string::npos) {
    pollfd fd = {numbers.ReadEnd.Get(), POLLIN, 0};
    long left = LeftMs(deadline);
    char chunk[256];
    ssize_t n = 0;
    // A passed deadline, a failed poll, end of file or a read error each kill Xvfb, and the
    // exception carries whatever text was read.
    if (left <= 0 || ::poll(&fd, 1, static_cast<int>(left)) <= 0 ||
        (n = ::read(numbers.ReadEnd.Get(), chunk, sizeof chunk)) <= 0) {
      KillAndCollect(FProcessID);
      throw std::runtime_error("Xvfb gave no display number: " + text);
    }
    text.append(chunk, static_cast<std::size_t>(n));
  }
  FDisplay = ":" + text.substr(0, text.find('\n'));
}

TXvfb::~TXvfb() {
  // SIGTERM first: Xvfb then removes its socket and lock files, which a
  // killed one leaves behind in /tmp.
  ::kill(FProcessID, SIGTERM);
  const TClock::time_point deadline = TClock::now() + std::chrono::seconds(2);
  // Only 0 (still running) keeps the loop going; a reaped pid or an error ends it.
  while (::waitpid(FProcessID, nullptr, WNOHANG) == 0) {
    if (LeftMs(deadline) <= 0) {
      KillAndCollect(FProcessID);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::vector<pid_t> ChildrenOf(pid_t Parent) {
  std::vector<pid_t> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) {
    return children;
  }
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    // Only entries whose whole name is a positive number are processes, so ".", ".." and "self"
    // are skipped.
    long pid = std::strtol(entry->d_name, &end, 10);
    char state = 0;
    pid_t parent = 0;
    if (pid > 0 && *end == '\0' && ReadStat(static_cast<pid_t>(pid), state, parent) &&
        parent == Parent) {
      children.push_back(static_cast<pid_t>(pid));
    }
  }
  ::closedir(proc);
  return children;
}

pid_t WaitForChild(pid_t Parent, long TimeoutMs) {
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(TimeoutMs);
  do {
    std::vector<pid_t> children = ChildrenOf(Parent);
    if (!children.empty()) {
      // When there are several children, the one that comes first in /proc's directory order is
      // returned.
      return children.front();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (LeftMs(deadline) > 0);
  return -1;
}

TX11vncProcesses WaitForX11vnc(pid_t StandIn, long TimeoutMs) {
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(TimeoutMs);
  TX11vncProcesses found;
  found.Keeper = WaitForChild(StandIn, TimeoutMs);
  if (found.Keeper > 0) {
    // The keeper may use all of TimeoutMs, and x11vnc gets what is left, at least 1 ms.
    found.X11vnc = WaitForChild(found.Keeper, std::max(LeftMs(deadline), 1L));
  }
  return found;
}

bool Gone(pid_t Pid) {
  char state = 0;
  pid_t parent = 0;
  // 'Z' is a zombie and 'X' a dead process; a missing /proc entry also counts as gone.
  return !ReadStat(Pid, state, parent) || state == 'Z' || state == 'X';
}

bool WaitGone(pid_t Pid, long TimeoutMs) {
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Gone(Pid)) {
    if (LeftMs(deadline) <= 0) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::vector<unsigned long> SocketInodes(pid_t Pid) {
  std::vector<unsigned long> inodes;
  const std::string dir = "/proc/" + std::to_string(Pid) + "/fd";
  DIR* fds = ::opendir(dir.c_str());
  if (fds == nullptr) {
    return inodes;
  }
  while (dirent* entry = ::readdir(fds)) {
    char target[256];
    const std::string link = dir + "/" + entry->d_name;
    // One byte is kept for the terminator. "." and ".." are not links, so readlink fails on them
    // and they are skipped.
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) {
      continue;
    }
    target[n] = '\0';
    unsigned long inode = 0;
    // Only descriptors that are sockets read as "socket:[inode]"; pipes and files do not match.
    if (std::sscanf(target, "socket:[%lu]", &inode) == 1) {
      inodes.push_back(inode);
    }
  }
  ::closedir(fds);
  return inodes;
}

std::vector<unsigned long> TcpInodes(bool ListenOnly) {
  std::vector<unsigned long> inodes;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
      std::istringstream row(line);
      std::string sl, local, remote, state, queues, timer, retransmits, uid, timeout;
      unsigned long inode = 0;
      // Reads the ten columns up to inode; a short row leaves the stream failed, and that row is
      // skipped.
      row >> sl >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
          inode;
      // State 0A is TCP_LISTEN.
      if (row && (!ListenOnly || state == "0A")) {
        inodes.push_back(inode);
      }
    }
  }
  return inodes;
}

std::vector<long> SharedMemoryOf(pid_t Pid) {
  std::vector<long> segments;
  std::ifstream in("/proc/sysvipc/shm");
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    // key shmid perms size cpid ...
    std::istringstream row(line);
    long key = 0, shmid = 0, perms = 0, size = 0, cpid = 0;
    row >> key >> shmid >> perms >> size >> cpid;
    // cpid is the creator's pid; a segment stays listed after its creator ends, until it is
    // removed, so leftovers of a dead x11vnc are still found.
    if (row && cpid == Pid) {
      segments.push_back(shmid);
    }
  }
  return segments;
}

int CollectWithin(pid_t Pid, long TimeoutMs) {
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(TimeoutMs);
  int status = 0;
  pid_t got = 0;
  // waitpid returns 0 while the process runs; it is polled every 20 ms until the deadline.
  while ((got = ::waitpid(Pid, &status, WNOHANG)) == 0 && TClock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // If waitpid returned -1 (not the test's child, or already reaped), nothing is killed and status
  // stays 0.
  if (got == 0) {
    // Still ours: not collected yet, so the pid cannot be another's.
    ::kill(Pid, SIGKILL);
    while (::waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return status;
}

}  // namespace standin
