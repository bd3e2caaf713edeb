// A genesis file read whole: its format, state and header, and the hash of its block.
#pragma once

#include <string>
#include <string_view>

#include "core/execution/block_header.hpp"
#include "core/execution/bytes.hpp"
#include "core/execution/state.hpp"
#include "hash/client_schedule.hpp"

namespace vardel::hash {

using execution::Slots;
using execution::State;

struct Genesis {
    /// "chainspec", or "geth" for the Geth and Besu genesis formats: they share their keys and
    /// hash alike, and no key reliably tells one from the other.
    std::string_view format;
    State state;
    Schedule schedule;
    execution::BlockHeader header;
    execution::Hash32 block_hash{};
    /// What the schedule line adds, such as accounts a later fork needs; empty for none.
    std::string note;
};

/// Reads the genesis file at `path`, in any of the three formats, told apart by their shape:
/// `engine`, `params` and `accounts` make a chainspec, read as Nethermind reads it; `config` and
/// `alloc` a Geth or Besu genesis, read as both read it. Fails naming the file (and the key)
/// for anything else, and for a value that Geth and Besu read differently.
Genesis read_genesis(const std::string& path, Slots slots = Slots::kept);

/// read_genesis of a copy of `text`, named `origin` as a file's path names it.
Genesis read_genesis_text(std::string_view text, const std::string& origin,
                          Slots slots = Slots::kept);
/// A genesis document built in memory (a generator's, before it is printed), read as
/// read_genesis reads a file; `name` stands for the file in diagnostics.
Genesis read_genesis(const json::Value& root, const std::string& name, Slots slots = Slots::kept);
/// The same for a value of a document read by either.
Genesis read_genesis(execution::JsonNode root, const std::string& name, Slots slots = Slots::kept);

}  // namespace vardel::hash
