// The fork schedule of a genesis file as its clients read it: the forks with their block or
// time, and the blob parameters in force from each time on. Geth and Besu read `config`'s fork
// keys and `blobSchedule`; Nethermind reads a chainspec's EIP transition keys, grouped here by
// fork, and its `blobSchedule` array (or, in older files, the object by fork name).
#pragma once

#include <gmpxx.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/execution/fields.hpp"
#include "core/execution/json_source.hpp"

namespace vardel::hash {

using execution::JsonNode;
using execution::Place;

/// The forks a schedule names, in their order. London is activated by a block, the terminal
/// total difficulty is a difficulty, the others by a time; `eof` is Nethermind's EIP-7692.
enum class Fork : unsigned char { london, ttd, shanghai, cancun, prague, osaka, amsterdam, eof };
inline constexpr std::size_t FORK_COUNT = 8;

std::string_view fork_name(Fork fork) noexcept;

struct BlobParameters {
    mpz_class target;
    mpz_class max;
    mpz_class fraction;  ///< baseFeeUpdateFraction

    bool operator==(const BlobParameters&) const = default;
};

/// Blob parameters in force from `from` until the next step's time.
struct BlobStep {
    mpz_class from;
    BlobParameters parameters;
};

struct Schedule {
    std::array<std::optional<mpz_class>, FORK_COUNT> at;  ///< Block, difficulty or time, by Fork.
    std::vector<BlobStep> blobs;  ///< Ascending, each different from the one before.

    const std::optional<mpz_class>& of(Fork fork) const {
        return at[static_cast<std::size_t>(fork)];
    }
    /// Whether `fork` is active at `moment` (a block for London, else a time).
    bool active_at(Fork fork, const mpz_class& moment) const {
        return of(fork) && *of(fork) <= moment;
    }
};

/// The schedule of a Geth or Besu `config` object. Fails naming the key for a value that cannot
/// be read, a BPO time without its blobSchedule entry, an `osaka` entry that differs from the
/// parameters in force before Osaka (today's clients keep those, Geth up to v1.17.4 used it),
/// and fork times out of Geth's order, naming both forks.
Schedule read_config_schedule(JsonNode config, const Place& where);

/// The schedule of a chainspec's `params`. Fails naming the keys of a fork that are not all
/// at one time.
Schedule read_chainspec_schedule(JsonNode params, const Place& where);

/// The schedule on one line: "london block 0, ttd 0, shanghai 1700000000, ...; blobs
/// 3/6/3338477 from 1700000000, ..." (target/max/fraction), or "none" for either part.
std::string schedule_text(const Schedule& schedule);

/// The first difference between the schedules of the files `first_name` and `other_name`,
/// forks in their order before the blob parameters, as "osaka at 1700003900 in a.json, not
/// active in b.json". None when they are the same.
std::optional<std::string> schedule_difference(const Schedule& first, std::string_view first_name,
                                               const Schedule& other, std::string_view other_name);

}  // namespace vardel::hash
