// The consensus forks and presets the containers are described for. They are the chain
// config's enumerations; this header is the one place the consensus containers reach them.
#pragma once

#include "beacon/chain_config.hpp"

namespace vardel::consensus {

using beacon::FAR_FUTURE_EPOCH;
using beacon::Fork;
using beacon::Preset;

}  // namespace vardel::consensus
