// Reading a child's standard error: the supervisor's Poll against the bare
// floor of one bytes-available request and one one-byte read per byte, both
// on a child that writes the same bursts of lines; and one start+stop cycle.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "Process.h"
#include "UServerProcess.h"

namespace {

// 59 'x' plus the line feed make 60 bytes a line, so a burst is 1000 lines or 60000 bytes.
constexpr std::size_t kLineLength = 60;  // with its line feed
constexpr std::size_t kBurstBytes = kLineLength * 1000;
const std::string kLine(kLineLength - 1, 'x');

std::string HelperCommand(const std::string& arguments) {
  return std::string("\"") + ZUDIDO_CHILD_HELPER + "\" " + arguments;
}

std::string BurstCommand() {
  // As both benchmarks read it, the helper's standard error first carries its pid line and then
  // "ready"; after that, each SIGUSR1 is followed by a burst.
  return HelperCommand("pid err-bursts " + kLine + " " + std::to_string(kBurstBytes));
}

void BM_PollDrainingFloodedStderr(benchmark::State& state) {
  TComponentPtr<TServerProcess> server(new TServerProcess(nullptr));
  pid_t child = 0;
  bool ready = false;
  std::size_t bytes = 0;
  // Line events come as event 2. The first holds the child's pid, the second must be "ready", and
  // later ones count their length plus one for the line feed they arrive without: 1000 lines of 59
  // characters give 60000, matching kBurstBytes.
  server->SetOnServerEvent([&](TObject&, std::int32_t event, std::string msg) {
    if (event != 2) {
      return;
    }
    if (child == 0) {
      child = static_cast<pid_t>(std::stol(msg));
    } else if (!ready) {
      ready = msg == "ready";
    } else {
      bytes += msg.size() + 1;
    }
  });
  server->Start(BurstCommand());
  // The start-up lines are drained before timing, so each iteration measures only one burst.
  while (!ready) {
    server->Poll();
  }
  std::size_t total = 0;
  for (auto _ : state) {
    bytes = 0;
    ::kill(child, SIGUSR1);
    // Poll is called in a busy loop until every byte of the burst has been counted.
    while (bytes < kBurstBytes) {
      server->Poll();
    }
    total += bytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
  server->Stop();
}
BENCHMARK(BM_PollDrainingFloodedStderr)->Unit(benchmark::kMillisecond);

void BM_FloorBytesAvailableAndOneByteRead(benchmark::State& state) {
  TProcess process(nullptr);
  process.SetCommandLine(BurstCommand());
  process.SetOptions({poUsePipes});
  process.Execute();
  process.CloseInput();
  const int fd = process.Stderr()->Handle();
  // The pid line and "ready".
  for (int lines = 0; lines < 2;) {
    char byte;
    if (::read(fd, &byte, 1) != 1) {
      throw std::runtime_error("child ended early");
    }
    lines += byte == '\n';
  }
  std::size_t total = 0;
  for (auto _ : state) {
    std::size_t bytes = 0;
    ::kill(process.ProcessID(), SIGUSR1);
    while (bytes < kBurstBytes) {
      int available = 0;
      // FIONREAD reports how many bytes can be read without blocking. The outer loop spins while
      // the pipe is momentarily empty, and reading each byte separately gives the floor Poll is
      // compared with.
      while (::ioctl(fd, FIONREAD, &available) == 0 && available > 0) {
        char byte;
        if (::read(fd, &byte, 1) != 1) {
          throw std::runtime_error("read failed");
        }
        benchmark::DoNotOptimize(byte);
        ++bytes;
      }
    }
    total += bytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
  process.Terminate(0);
  // WaitOnExit follows Terminate so the helper is reaped before the benchmark returns.
  process.WaitOnExit();
}
BENCHMARK(BM_FloorBytesAvailableAndOneByteRead)->Unit(benchmark::kMillisecond);

void BM_StartStopCycle(benchmark::State& state) {
  TComponentPtr<TServerProcess> server(new TServerProcess(nullptr));
  const std::string command = HelperCommand("hang");
  for (auto _ : state) {
    // Each iteration starts a helper that hangs and stops it again, so the time covers spawning,
    // stopping and reaping.
    server->Start(command);
    server->Stop();
  }
}
BENCHMARK(BM_StartStopCycle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
