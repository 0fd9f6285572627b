// What the front end sends to the screen and how fast it paints, on a form page of the reference
// board:
//   focus_move_blt_share    pixels sent for one Down key that scrolls nothing, over the screen's pixels;
//   idle_blt_share          pixels sent in one idle second, over the screen's pixels;
//   full_repaint_vs_pixman  a warm repaint of the whole page, over one full-screen OVER blend by
//                           pixman in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <pixman.h>

#include "gui/framework/compositor.h"
#include "gui/framework/event_context.h"
#include "tests/bench/front_end_host.h"

namespace {

constexpr int kRepeats = 15;
constexpr double kScreenPixels = double(bench::SCREEN_WIDTH) * bench::SCREEN_HEIGHT;

template <typename F>
double FastestSeconds(F&& work)
{
    double best = 1e9;
    for (int i = 0; i < kRepeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// One full-screen OVER blend of a translucent, varied source onto an opaque screen.
double PixmanBlendSeconds()
{
    const int w = int(bench::SCREEN_WIDTH);
    const int h = int(bench::SCREEN_HEIGHT);
    std::vector<uint32_t> source(size_t(w) * h);
    std::vector<uint32_t> screen(size_t(w) * h, 0xFF203040u);
    for (size_t i = 0; i < source.size(); ++i) {
        const uint32_t a = 0x20 + uint32_t(i % 0xC0);
        source[i] = (a << 24) | ((uint32_t(i) * 7 % a) << 16) | ((uint32_t(i) * 3 % a) << 8) | (uint32_t(i) % a);
    }
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, source.data(), w * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, screen.data(), w * 4);
    const double seconds =
        FastestSeconds([&] { pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h); });
    pixman_image_unref(src);
    pixman_image_unref(dst);
    return seconds;
}

} // namespace

int main()
{
    bench::CFrontEndHost host;
    if (!host.Start() || !host.Enter()) {
        return 1;
    }
    CGraphicsConsole& graphics = host.Firmware().Graphics();

    // Settle on the second row, so that Down moves within the visible rows.
    host.Press(SCAN_DOWN);
    host.Scenario().RunFor(TICKS_PER_SECOND);
    graphics.ResetPixelsSent();
    host.Press(SCAN_DOWN);
    host.Scenario().RunFor(TICKS_PER_SECOND / 2);
    std::printf("focus_move_blt_share %.4f\n", double(graphics.PixelsSent()) / kScreenPixels);

    host.Scenario().RunFor(TICKS_PER_SECOND);
    graphics.ResetPixelsSent();
    host.Scenario().RunFor(TICKS_PER_SECOND);
    std::printf("idle_blt_share %.4f\n", double(graphics.PixelsSent()) / kScreenPixels);

    CCompositor& compositor = GetCompositor();
    CElement* screen = compositor.GetScreenElement();
    auto repaint = [&] {
        screen->Invalidate();
        compositor.OnEvent(LISTENER_PAINT);
    };
    repaint();
    const double page = FastestSeconds(repaint);
    std::printf("full_repaint_vs_pixman %.2f\n", page / PixmanBlendSeconds());
    return 0;
}
