// The cost of appending lines to the log memo, per line, at growing lengths:
// a line appended to a long log must cost about what it costs in a short one.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QCoreApplication>
#include <string>

#include "Application.h"
#include "Form.h"
#include "Memo.h"

namespace {

// A memo placed as the window places its log; Visible puts it in sight.
void AppendLines(benchmark::State& state, bool visible) {
  const auto lines = static_cast<int>(state.range(0));
  const std::string line = "12/15/2026 19:00:00 Client Connected from 192.168.100.200";
  for (auto _ : state) {
    state.PauseTiming();
    TComponentPtr<TForm> form(new TForm(nullptr));
    auto* memo = new TMemo(form.get());
    memo->SetParent(form.get());
    form->SetBounds(0, 0, 454, visible ? 219 : 64);
    memo->SetTop(64);
    memo->SetAlign(TAlign::alClient);
    memo->SetAlignment(TAlignment::taCenter);
    memo->SetReadOnly(true);
    memo->SetScrollBars(TScrollStyle::ssAutoVertical);
    form->Show();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    for (int i = 0; i < lines; ++i) {
      memo->Lines().Add(line);
    }
    // What the event loop does next (painting, layout) belongs to the cost.
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(memo->Lines().Count());
    state.PauseTiming();
    form.reset();
    state.ResumeTiming();
  }
  state.counters["per_line"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_MemoAppendInSight(benchmark::State& state) {
  AppendLines(state, true);
}
void BM_MemoAppendOutOfSight(benchmark::State& state) {
  AppendLines(state, false);
}

// 1,000 lines more into a log that already holds range(0) lines: the cost of
// one line at that length, without the cost of building the log up.
void BM_MemoAppendToLongLog(benchmark::State& state) {
  const auto held = static_cast<int>(state.range(0));
  constexpr int kAppended = 1000;
  TComponentPtr<TForm> form(new TForm(nullptr));
  auto* memo = new TMemo(form.get());
  memo->SetParent(form.get());
  form->SetBounds(0, 0, 454, 219);
  memo->SetTop(64);
  memo->SetAlign(TAlign::alClient);
  memo->SetAlignment(TAlignment::taCenter);
  memo->SetScrollBars(TScrollStyle::ssAutoVertical);
  form->Show();
  for (auto _ : state) {
    state.PauseTiming();
    memo->Lines().Clear();
    for (int i = 0; i < held; ++i) {
      memo->Lines().Add("held line " + std::to_string(i));
    }
    memo->UpdateDisplay();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    for (int i = 0; i < kAppended; ++i) {
      memo->Lines().Add("Client Connected from 192.168.100.200");
    }
    QCoreApplication::processEvents();
  }
  state.counters["per_line"] = benchmark::Counter(
      kAppended, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_MemoAppendToLongLog)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoAppendInSight)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoAppendOutOfSight)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A program appends to one log for its whole life and never hands the
  // memory back; each iteration here frees its memo. Keeping freed memory in
  // the heap stops the large runs from paying fresh page faults on every
  // iteration that the small runs (served from reused memory) never pay.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  // Measured without a display unless one is asked for.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  benchmark::Initialize(&argc, argv);
  SetApplicationArgs(argc, argv);
  Application->Initialize();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
