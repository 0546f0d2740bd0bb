// test_viewer --port M --id 4711 [--host 127.0.0.1] [--frame FILE.ppm]
//             [--keysym K] [--hold-ms N] [--timeout-ms N]
// Joins the server of an ID through a repeater's viewer port, completes the
// RFB handshake, reads one whole frame, with --keysym presses and releases
// the key of keysym K (a decimal number: 8364 is EuroSign), keeps the
// connection for --hold-ms and closes it. Prints "handshake-done <ms>",
// "desktop-name <name>", "framebuffer <W>x<H>", with --frame "frame <W>x<H>
// written" and with --keysym "key-sent <K>". Any failure: one line on
// standard error, exit status 1.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>

#include "Options.h"
#include "RfbClient.h"

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  try {
    const TOptions options(
        argc, argv,
        {"--port", "--id", "--host", "--frame", "--keysym", "--hold-ms", "--timeout-ms"});
    if (!options.Has("--port") || !options.Has("--id")) {
      throw std::invalid_argument("--port and --id are needed");
    }
    const auto port = static_cast<std::uint16_t>(options.Number("--port", 0, 1, 65535));
    const std::string id = options.Text("--id", "");
    const std::string host = options.Text("--host", "127.0.0.1");
    const long holdMs = options.Number("--hold-ms", 0, 0, 86'400'000);
    const long timeoutMs = options.Number("--timeout-ms", 20000, 1, 86'400'000);
    std::signal(SIGPIPE, SIG_IGN);

    TRfbClient client(JoinThroughRepeater(host, port, id, timeoutMs), timeoutMs);
    const TServerInit init = client.Handshake();
    const auto handshakeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
    std::cout << "handshake-done " << handshakeMs << '\n'
              << "desktop-name " << init.Name << '\n'
              << "framebuffer " << init.Width << 'x' << init.Height << std::endl;

    const auto frame = client.ReadFullFrame(init.Width, init.Height);
    if (options.Has("--frame")) {
      WritePpm(options.Text("--frame", ""), init.Width, init.Height, frame);
      std::cout << "frame " << init.Width << 'x' << init.Height << " written" << std::endl;
    }
    if (options.Has("--keysym")) {
      const auto keysym = static_cast<std::uint32_t>(options.Number("--keysym", 0, 0, 0x1fffffff));
      client.SendKey(keysym, true);
      client.SendKey(keysym, false);
      std::cout << "key-sent " << keysym << std::endl;
    }
    client.Hold(holdMs);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "test_viewer: %s\n", error.what());
    return 1;
  }
}
