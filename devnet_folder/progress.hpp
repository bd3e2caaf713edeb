// The one updating line of a long run on a terminal: the validators signed and their number.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "beacon/consensus_genesis.hpp"

namespace vardel::devnet {

/// Below this many validators a run takes a few seconds at most, and shows nothing.
constexpr std::uint64_t PROGRESS_FROM_VALIDATORS = 4096;

/// While it lives, redraws "\rsigning validators: DONE / TOTAL" on standard error a few times a
/// second once `progress` has a total of PROGRESS_FROM_VALIDATORS or more, and only when standard
/// error is a terminal: a log or a pipe gets nothing. The line is ended when it goes.
class ProgressLine {
public:
    explicit ProgressLine(const beacon::SigningProgress& progress);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine();

private:
    const beacon::SigningProgress& progress_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread painter_;
};

}  // namespace vardel::devnet
