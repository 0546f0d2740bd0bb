// The window's own costs: one server line through the event handler into the
// log and the status line, and what the window costs while it waits with no
// server running.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <string>

#include "Application.h"
#include "Fvncserver.h"
#include "Runtime.h"

namespace {

TForm1* Window() {
  static TForm1* form = [] {
    static int argc = 1;
    static char name[] = "app_bench";
    static char* argv[] = {name, nullptr};
    SetParamStr0("/nonexistent/zudido");
    SetApplicationArgs(argc, argv);
    Application->Initialize();
    Application->CreateForm(Form1);
    return Form1;
  }();
  return form;
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_ServerLineToLogAndStatus(benchmark::State& state) {
  TForm1* form = Window();
  const std::string line = "Mon Dec 15 18:20:43 2026 Client Connected from 127.0.0.1";
  std::int64_t sinceClear = 0;
  for (auto _ : state) {
    form->serverLineEvent(*form, 2, line);
    if (++sinceClear == 10000) {
      state.PauseTiming();
      form->Memo1->Lines().Clear();
      sinceClear = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ServerLineToLogAndStatus);

// CPU time the shown window takes per second of wall time while it only
// ticks its poll timer.
void BM_IdleWindowCpu(benchmark::State& state) {
  TForm1* form = Window();
  form->Show();
  for (auto _ : state) {
    const double cpuBefore = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = CpuSeconds() - cpuBefore;
    state.counters["cpu_percent"] = 100.0 * cpu / (static_cast<double>(wall.elapsed()) / 1000.0);
  }
}
BENCHMARK(BM_IdleWindowCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
