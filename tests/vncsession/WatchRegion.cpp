// x11_watch_region WINDOW X Y WIDTH HEIGHT TIMEOUT-MS
// Takes the pixels of a rectangle of a window, then looks again every
// millisecond until they differ; prints "changed <ms>", <ms> being the wall
// clock (milliseconds since the epoch) of the first look that saw the
// change, so that a script can set it against its own `date +%s%3N`.
// Exit 1 with one line on standard error when nothing changed in time.
// A screenshot tool takes tens of milliseconds a look; this takes one.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

struct TDisplayClose {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
struct TImageDestroy {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using TImage = std::unique_ptr<XImage, TImageDestroy>;

TImage Take(Display* display, Window window, int x, int y, unsigned width, unsigned height) {
  return TImage(XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap));
}

bool Same(const XImage& a, const XImage& b) {
  const auto size = static_cast<std::size_t>(a.bytes_per_line) * static_cast<std::size_t>(a.height);
  return a.bytes_per_line == b.bytes_per_line && a.height == b.height &&
         std::memcmp(a.data, b.data, size) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s WINDOW X Y WIDTH HEIGHT TIMEOUT-MS\n", argv[0]);
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const int x = std::atoi(argv[2]);
  const int y = std::atoi(argv[3]);
  const auto width = static_cast<unsigned>(std::atoi(argv[4]));
  const auto height = static_cast<unsigned>(std::atoi(argv[5]));
  const auto timeout = std::chrono::milliseconds(std::atol(argv[6]));

  const std::unique_ptr<Display, TDisplayClose> display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "x11_watch_region: cannot open the display\n");
    return 1;
  }
  const TImage reference = Take(display.get(), window, x, y, width, height);
  if (!reference) {
    std::fprintf(stderr, "x11_watch_region: cannot read the window's pixels\n");
    return 1;
  }
  // Announced once the reference is taken: a change after this line counts.
  std::printf("watching\n");
  std::fflush(stdout);
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    const TImage now = Take(display.get(), window, x, y, width, height);
    if (now && !Same(*reference, *now)) {
      const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::system_clock::now().time_since_epoch());
      std::printf("changed %lld\n", static_cast<long long>(wall.count()));
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::fprintf(stderr, "x11_watch_region: no change within %s ms\n", argv[6]);
  return 1;
}
