// test_repeater [--server-port N] [--viewer-port N] [--drop-unpaired-ms N]
//               [--max-seconds N]
// Prints "server-port N" and "viewer-port M" once both ports listen, then
// one line per event (see Repeater.h). Ends after --max-seconds (default
// 600) or at SIGTERM or SIGINT.

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>

#include "Options.h"
#include "Repeater.h"

namespace {

volatile std::sig_atomic_t StopRequested = 0;

void RequestStop(int) {
  StopRequested = 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const TOptions options(
        argc, argv, {"--server-port", "--viewer-port", "--drop-unpaired-ms", "--max-seconds"});
    TRepeaterConfig config;
    config.ServerPort = static_cast<std::uint16_t>(options.Number("--server-port", 0, 0, 65535));
    config.ViewerPort = static_cast<std::uint16_t>(options.Number("--viewer-port", 0, 0, 65535));
    config.DropUnpairedMs = options.Number("--drop-unpaired-ms", 0, 0, 86'400'000);
    config.MaxSeconds = options.Number("--max-seconds", 600, 1, 86'400);

    // The signals stay blocked except while the loop waits, so that a stop
    // cannot slip in between the loop's test of the flag and its wait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigset_t waitMask;
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    TRepeater repeater(config, std::cout);
    std::cout << "server-port " << repeater.ServerPort() << '\n'
              << "viewer-port " << repeater.ViewerPort() << std::endl;
    repeater.Run(StopRequested, waitMask);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "test_repeater: %s\n", error.what());
    return 1;
  }
}
