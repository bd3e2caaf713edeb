/*
 * Paints a progress line from a thread of its own while another thread does the counted work. The
 * two share only the counters in SigningProgress, which the painter reads and never changes. The
 * destructor stops and joins the painter before it draws the last line, so two threads never draw
 * at once.
 */
#include "devnet_folder/progress.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace vardel::devnet {
namespace {

constexpr auto REDRAW_PERIOD = std::chrono::milliseconds(250);

void draw(const beacon::SigningProgress& progress) {
    std::fprintf(stderr, "\rsigning validators: %llu / %llu",
                 static_cast<unsigned long long>(progress.done.load()),
                 static_cast<unsigned long long>(progress.total.load()));
    std::fflush(stderr);
}

}  // namespace

ProgressLine::ProgressLine(const beacon::SigningProgress& progress) : progress_(progress) {
    if (::isatty(STDERR_FILENO) == 0) return;
    painter_ = std::jthread([this](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            const std::uint64_t total = progress_.total.load();
            if (total >= PROGRESS_FROM_VALIDATORS) {
                draw(progress_);
                // The painter may end by itself here; it stays joinable, so the destructor still
                // prints the final line.
                if (progress_.done.load() >= total) return;
            }
            std::unique_lock lock(mutex_);
            // The predicate is never true: the wait ends after the period, or at once on a stop
            // request.
            wake_.wait_for(lock, stop, REDRAW_PERIOD, [] { return false; });
        }
    });
}

ProgressLine::~ProgressLine() {
    if (!painter_.joinable()) return;
    painter_.request_stop();
    painter_.join();
    // A long run ends its line with the final count, however soon it ended.
    if (progress_.total.load() >= PROGRESS_FROM_VALIDATORS) {
        draw(progress_);
        std::fputc('\n', stderr);
    }
}

}  // namespace vardel::devnet
