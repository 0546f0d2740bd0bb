// The stand-in against x11vnc run by hand, side by side in one run, on one
// Xvfb per screen size: how many updates of a full-screen change a viewer
// receives per second, what each costs x11vnc (and, apart, the stand-in
// with anything between it and x11vnc) in CPU, and how long one change
// takes to reach the viewer. Run by hand, not by ctest:
//
//   standin_bench [--standin=PATH] [--seconds=N] [--changes=N] [--rounds=N]
//                 [--encoding=rre|raw] [--logs=DIR] [Google Benchmark options]
//
// --standin: the stand-in to measure (default: the one built beside this
// program, bin/vnc/OSXvnc-server); --seconds: how long updates are counted
// (5); --changes: how many single changes are timed (50); --rounds: how
// many times each pair of cases runs, in turn (1; the ratios take the
// median); --encoding: what the viewer asks for (rre: a full-screen colour
// is a few bytes, so the server's own work is measured, not the copying of
// pixels; raw: every pixel every time); --logs: keep each server's
// standard error in that folder (else a temporary one, removed).
//
// A case: the tests' repeater on free ports of 127.0.0.1, the server
// dialling it under an ID (the stand-in with the tool's own arguments,
// or x11vnc with the options a person would give it by hand), and the
// benchmark's viewer joining under that ID. Then, on the Xvfb's root
// window painted by the benchmark itself:
//   1. updates: each time the viewer has received an update, the screen
//      turns to the other of two colours and the viewer asks again, for
//      --seconds; the CPU of x11vnc, of the stand-in's processes and of
//      Xvfb from /proc over the same time;
//   2. delay: one change at a time, at a random moment of the server's
//      poll cycle, from the X server having drawn it (after XSync) to the
//      viewer holding a screen all in the new colour; --changes times.
// At the end the ratios stand-in / by hand are printed with their goals.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ChildRun.h"
#include "FileDescriptor.h"
#include "ProcessCpu.h"
#include "ProcessTestSupport.h"
#include "ScreenPainter.h"
#include "SessionTestSupport.h"
#include "Viewer.h"
#include "XvfbScreen.h"

namespace {

using TClock = std::chrono::steady_clock;

struct TSettings {
  std::string StandIn = ZUDIDO_STANDIN;
  double Seconds = 5;
  int Changes = 50;
  int Rounds = 1;
  std::vector<TEncoding> Encodings{TEncoding::RRE};
  std::string LogFolder;  // empty: a temporary folder, removed at the end
};

TSettings Settings;

enum class TServer { ByHand, StandIn };

const char* ServerName(TServer Server) {
  return Server == TServer::ByHand ? "x11vnc_by_hand" : "standin";
}

struct TScreenSize {
  unsigned Width;
  unsigned Height;
  std::string Name() const { return std::to_string(Width) + "x" + std::to_string(Height); }
};

const TScreenSize ScreenSizes[] = {{1280, 800}, {1920, 1080}};

// What one case measured.
struct TFigures {
  double UpdatesPerSecond = 0;
  double X11vncCpuMsPerUpdate = 0;
  double StandInCpuMsPerUpdate = 0;  // the stand-in and anything between it and x11vnc
  double XvfbCpuMsPerUpdate = 0;
  double DelayMedianMs = 0;
  double DelayP90Ms = 0;
};

// Every case's figures, by screen size and server, for the ratios.
std::map<std::string, std::map<TServer, std::vector<TFigures>>> Results;

// One Xvfb per screen size, shared by the cases of that size, so that both
// servers share the same screen; ended when the benchmarks are done.
std::map<std::string, std::unique_ptr<TXvfbScreen>> Screens;

// The two colours of the updates phase, and those the single changes take
// in turn (each differs from the one before it).
constexpr std::uint32_t UpdateColours[] = {0xc03020, 0x2060e0};
constexpr std::uint32_t ChangeColours[] = {0x30c050, 0xe0e040, 0x8020a0, 0x20c0c0};
constexpr std::uint32_t StartColour = 0x404040;

constexpr long ReadTimeoutMs = 10000;
constexpr auto ChangeDeadline = std::chrono::seconds(10);
constexpr const char* Digits = "4711";

double MsBetween(TClock::time_point From, TClock::time_point To) {
  return std::chrono::duration<double, std::milli>(To - From).count();
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const std::size_t middle = Values.size() / 2;
  return Values.size() % 2 == 1 ? Values[middle] : (Values[middle - 1] + Values[middle]) / 2;
}

// The smallest value with at least Fraction of Values at or below it (the
// nearest rank).
double Quantile(std::vector<double> Values, double Fraction) {
  std::sort(Values.begin(), Values.end());
  const auto rank =
      static_cast<std::size_t>(std::ceil(Fraction * static_cast<double>(Values.size())));
  return Values[std::clamp<std::size_t>(rank, 1, Values.size()) - 1];
}

std::vector<std::string> ServerArguments(TServer Server, std::uint16_t Port,
                                         const std::string& Display) {
  if (Server == TServer::StandIn) {
    // Exactly what the tool gives its server.
    return {Settings.StandIn,
            "-repeater",
            "-connectHost",
            "127.0.0.1",
            "-connectPort",
            std::to_string(Port),
            "-maxDepth",
            "8",
            "-disableScreenSaver",
            "-desktop",
            std::string("ID:") + Digits};
  }
  return {FindOnPath("x11vnc"),
          "-display",
          Display,
          "-connect_or_exit",
          std::string("repeater=ID:") + Digits + "+127.0.0.1:-" + std::to_string(Port),
          "-once",
          "-nopw",
          "-rfbport",
          "0",
          "-rfbportv6",
          "0",
          "-no6",
          "-norc"};
}

// x11vnc, and whatever of the server's processes is not x11vnc: for the
// stand-in itself and anything between it and x11vnc.
struct TServerProcesses {
  pid_t X11vnc = -1;
  std::vector<pid_t> Others;
};

TServerProcesses FindProcesses(TServer Server, pid_t Started) {
  if (Server == TServer::ByHand) {
    return {Started, {}};
  }
  TServerProcesses found;
  found.Others.push_back(Started);
  const std::vector<TProcessInfo> below = DescendantsOf(Started);
  for (const TProcessInfo& process : below) {
    if (process.Name == "x11vnc") {
      if (found.X11vnc > 0) {
        throw std::runtime_error("more than one x11vnc below the stand-in");
      }
      found.X11vnc = process.Pid;
    }
  }
  if (found.X11vnc < 0) {
    throw std::runtime_error("no x11vnc below the stand-in");
  }
  std::vector<pid_t> x11vncOwn{found.X11vnc};
  for (const TProcessInfo& process : DescendantsOf(found.X11vnc)) {
    x11vncOwn.push_back(process.Pid);
  }
  for (const TProcessInfo& process : below) {
    if (std::find(x11vncOwn.begin(), x11vncOwn.end(), process.Pid) == x11vncOwn.end()) {
      found.Others.push_back(process.Pid);
    }
  }
  return found;
}

// The last lines of a server's log, for a message.
std::string LogTail(const std::string& Path) {
  std::ifstream in(Path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  std::string tail;
  for (std::size_t i = lines.size() > 8 ? lines.size() - 8 : 0; i < lines.size(); ++i) {
    tail += "\n    " + lines[i];
  }
  return tail.empty() ? " (its log is empty)" : "; its log ends:" + tail;
}

struct TCpuSample {
  double X11vnc = 0;
  double Others = 0;
  double Xvfb = 0;
};

TCpuSample SampleCpu(const TServerProcesses& Processes, pid_t Xvfb) {
  return {CpuSecondsOf({Processes.X11vnc}), CpuSecondsOf(Processes.Others), CpuSecondsOf({Xvfb})};
}

// Phase 1: the screen changes each time the viewer has had an update.
void CountUpdates(benchmark::State& State, TViewer& Viewer, TScreenPainter& Painter,
                  const TServerProcesses& Processes, pid_t Xvfb, TFigures& Figures) {
  const TCpuSample before = SampleCpu(Processes, Xvfb);
  const TClock::time_point start = TClock::now();
  const auto end = start + std::chrono::duration<double>(Settings.Seconds);
  long updates = 0;
  std::size_t next = 0;
  TClock::time_point now = start;
  while (now < end) {
    Painter.Fill(UpdateColours[next]);
    next = 1 - next;
    Viewer.Request();
    // A cursor's shape alone is no update of the screen.
    if (Viewer.ReadUpdate() > 0) {
      ++updates;
    }
    now = TClock::now();
  }
  const TCpuSample after = SampleCpu(Processes, Xvfb);
  const double seconds = std::chrono::duration<double>(now - start).count();
  State.SetIterationTime(seconds);
  if (updates == 0) {
    throw std::runtime_error("no update came");
  }
  const double perUpdate = 1000.0 / static_cast<double>(updates);
  Figures.UpdatesPerSecond = static_cast<double>(updates) / seconds;
  Figures.X11vncCpuMsPerUpdate = (after.X11vnc - before.X11vnc) * perUpdate;
  Figures.StandInCpuMsPerUpdate = (after.Others - before.Others) * perUpdate;
  Figures.XvfbCpuMsPerUpdate = (after.Xvfb - before.Xvfb) * perUpdate;
  State.counters["updates"] = static_cast<double>(updates);
  State.counters["x11vnc_cores"] = (after.X11vnc - before.X11vnc) / seconds;
}

// Phase 2: one change at a time. The first change is not counted: it
// takes in whatever the first phase left on its way.
void TimeChanges(TViewer& Viewer, TScreenPainter& Painter, TFigures& Figures) {
  std::minstd_rand random(11);
  std::uniform_int_distribution<int> pauseMs(0, 50);
  std::vector<double> delays;
  for (int change = 0; change <= Settings.Changes; ++change) {
    const std::uint32_t colour =
        ChangeColours[static_cast<std::size_t>(change) % std::size(ChangeColours)];
    // A viewer always has a request waiting; the pause puts the change at
    // any moment of the server's own cycle of looking at the screen.
    Viewer.Request();
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
    Painter.Fill(colour);
    const TClock::time_point drawn = TClock::now();
    const TClock::time_point seen = Viewer.WaitForColour(colour, drawn + ChangeDeadline);
    if (change > 0) {
      delays.push_back(MsBetween(drawn, seen));
    }
  }
  Figures.DelayMedianMs = Median(delays);
  Figures.DelayP90Ms = Quantile(delays, 0.9);
}

// The repeater's events so far, for a message.
std::string RepeaterEvents(TRepeaterRun* Repeater) {
  std::string events;
  try {
    while (Repeater != nullptr) {
      events += "\n    " + Repeater->Program().NextLine(200);
    }
  } catch (const std::runtime_error&) {
    // No more lines within the wait: that is all there is.
  }
  return events.empty() ? "" : "; the repeater's events:" + events;
}

void RunCase(benchmark::State& State, TScreenSize Size, TServer Server,
             const std::string& LogFolder) {
  const std::string logPath = LogFolder + "/" + Size.Name() + "-" + ServerName(Server) + ".log";
  std::string phase = "starting";
  // Both outlive the rest: the server to say its last on a failure, the
  // repeater for its events.
  std::unique_ptr<TRepeaterRun> repeater;
  std::unique_ptr<TChildRun> server;
  try {
    std::unique_ptr<TXvfbScreen>& screen = Screens[Size.Name()];
    if (!screen) {
      screen = std::make_unique<TXvfbScreen>(Size.Width, Size.Height);
    }
    TFileDescriptor log(::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!log.Valid()) {
      throw std::runtime_error("cannot write " + logPath);
    }
    const auto repeaterSeconds =
        static_cast<long>(120 + 2 * Settings.Seconds + 11 * Settings.Changes);
    repeater = std::make_unique<TRepeaterRun>("", repeaterSeconds);
    server = std::make_unique<TChildRun>(
        ServerArguments(Server, repeater->ServerPort(), screen->Display()),
        EnvironmentWithDisplay(screen->Display()), -1, log.Get());
    TScreenPainter painter(screen->Display());
    {
      phase = "joining";
      TViewer viewer(repeater->ViewerPort(), Digits, Settings.Encodings, Size.Width, Size.Height,
                     ReadTimeoutMs);
      const TServerProcesses processes = FindProcesses(Server, server->ProcessID());
      // The whole screen once, in a colour of its own.
      phase = "the first frame";
      painter.Fill(StartColour);
      viewer.Request(true);
      viewer.WaitForColour(StartColour, TClock::now() + ChangeDeadline);

      phase = "counting updates";
      TFigures figures;
      for (auto _ : State) {
        CountUpdates(State, viewer, painter, processes, screen->ProcessID(), figures);
      }
      phase = "timing single changes";
      TimeChanges(viewer, painter, figures);

      State.counters["updates_per_s"] = figures.UpdatesPerSecond;
      State.counters["x11vnc_cpu_ms_per_update"] = figures.X11vncCpuMsPerUpdate;
      State.counters["standin_cpu_ms_per_update"] = figures.StandInCpuMsPerUpdate;
      State.counters["xvfb_cpu_ms_per_update"] = figures.XvfbCpuMsPerUpdate;
      State.counters["delay_median_ms"] = figures.DelayMedianMs;
      State.counters["delay_p90_ms"] = figures.DelayP90Ms;
      Results[Size.Name()][Server].push_back(figures);
    }
    // The viewer has gone: a server run with -once ends by itself.
    if (!server->WaitForExit(5000)) {
      std::fprintf(stderr, "%s %s did not end within 5 s of the viewer's leaving\n",
                   Size.Name().c_str(), ServerName(Server));
    }
  } catch (const std::exception& error) {
    // The viewer has gone: a moment for the server to notice and say so.
    std::string ended;
    if (server) {
      server->WaitForExit(1000);
      ended = "; the server " + server->HowEnded();
    }
    State.SkipWithError(
        (phase + ": " + error.what() + ended + LogTail(logPath) + RepeaterEvents(repeater.get()))
            .c_str());
  }
}

// The median over the runs of one case of one figure.
double MedianOf(const std::vector<TFigures>& Runs, double TFigures::*Figure) {
  std::vector<double> values;
  for (const TFigures& run : Runs) {
    values.push_back(run.*Figure);
  }
  return Median(values);
}

void PrintRatio(const std::string& Size, const char* What, const char* Unit, double StandIn,
                double ByHand, bool AtLeast, double Goal) {
  const double ratio = ByHand > 0 ? StandIn / ByHand : 0;
  const bool met = ByHand > 0 && (AtLeast ? ratio >= Goal : ratio <= Goal);
  std::printf("%-10s %-27s %9.2f / %9.2f %-3s = %5.2fx", Size.c_str(), What, StandIn, ByHand, Unit,
              ratio);
  if (Goal > 0) {
    std::printf("   goal %s %.1fx: %s", AtLeast ? ">=" : "<=", Goal, met ? "met" : "missed");
  }
  std::printf("\n");
}

void PrintRatios() {
  std::printf(
      "\nStand-in / x11vnc by hand (the median of each case's runs). Goals: the stand-in at "
      ">= 0.9x in updates per second, <= 1.1x in x11vnc's CPU per update and in the median "
      "delay.\nstand-in: %s\n",
      Settings.StandIn.c_str());
  bool any = false;
  for (const auto& [size, servers] : Results) {
    if (!servers.contains(TServer::StandIn) || !servers.contains(TServer::ByHand)) {
      continue;
    }
    any = true;
    const std::vector<TFigures>& standIn = servers.at(TServer::StandIn);
    const std::vector<TFigures>& byHand = servers.at(TServer::ByHand);
    auto both = [&](double TFigures::*Figure) {
      return std::pair{MedianOf(standIn, Figure), MedianOf(byHand, Figure)};
    };
    auto [upsS, upsH] = both(&TFigures::UpdatesPerSecond);
    PrintRatio(size, "updates per second", "", upsS, upsH, true, 0.9);
    auto [cpuS, cpuH] = both(&TFigures::X11vncCpuMsPerUpdate);
    PrintRatio(size, "x11vnc CPU per update", "ms", cpuS, cpuH, false, 1.1);
    auto [delayS, delayH] = both(&TFigures::DelayMedianMs);
    PrintRatio(size, "median delay", "ms", delayS, delayH, false, 1.1);
    auto [p90S, p90H] = both(&TFigures::DelayP90Ms);
    PrintRatio(size, "p90 delay", "ms", p90S, p90H, false, 0);
    // Everything the sharing costs: x11vnc and the stand-in's own.
    const double allS = cpuS + MedianOf(standIn, &TFigures::StandInCpuMsPerUpdate);
    PrintRatio(size, "x11vnc+stand-in CPU/update", "ms", allS, cpuH, false, 0);
  }
  if (!any) {
    std::printf("No screen size has figures of both servers to compare.\n");
  }
}

// Takes this program's own options out of argv and leaves the rest to
// Google Benchmark; false (with a line on standard error) for a bad value.
bool TakeOwnOptions(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : arg.substr(equals + 1);
    try {
      if (name == "--standin") {
        Settings.StandIn = value;
      } else if (name == "--seconds") {
        Settings.Seconds = std::stod(value);
        if (!(Settings.Seconds > 0 && Settings.Seconds <= 600)) {
          throw std::invalid_argument("not within 0 to 600");
        }
      } else if (name == "--changes") {
        Settings.Changes = std::stoi(value);
        if (Settings.Changes < 1 || Settings.Changes > 10000) {
          throw std::invalid_argument("not within 1 to 10000");
        }
      } else if (name == "--encoding") {
        if (value != "rre" && value != "raw") {
          throw std::invalid_argument("neither rre nor raw");
        }
        Settings.Encodings = {value == "rre" ? TEncoding::RRE : TEncoding::Raw};
      } else if (name == "--rounds") {
        Settings.Rounds = std::stoi(value);
        if (Settings.Rounds < 1 || Settings.Rounds > 100) {
          throw std::invalid_argument("not within 1 to 100");
        }
      } else if (name == "--logs") {
        Settings.LogFolder = value;
      } else {
        argv[kept++] = argv[i];
      }
    } catch (const std::exception&) {
      std::fprintf(stderr, "standin_bench: bad value in %s\n", arg.c_str());
      return false;
    }
  }
  argc = kept;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!TakeOwnOptions(argc, argv)) {
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 2;
  }
  if (::access(Settings.StandIn.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "standin_bench: no stand-in to run at %s\n", Settings.StandIn.c_str());
    return 2;
  }
  std::unique_ptr<testsupport::TTempDir> temporary;
  if (Settings.LogFolder.empty()) {
    temporary = std::make_unique<testsupport::TTempDir>();
    Settings.LogFolder = temporary->Path();
  }
  // Size by size on the same screen, by hand and the stand-in in turn, so
  // that a load that comes and goes on the machine falls on both alike.
  for (const TScreenSize& size : ScreenSizes) {
    for (int round = 0; round < Settings.Rounds; ++round) {
      for (TServer server : {TServer::ByHand, TServer::StandIn}) {
        const std::string name = "FullScreenChange/" + size.Name() + "/" + ServerName(server);
        benchmark::RegisterBenchmark(name.c_str(), RunCase, size, server, Settings.LogFolder)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  Screens.clear();
  PrintRatios();
  benchmark::Shutdown();
  return 0;
}
