// The consensus layer's containers, each declared once with its SSZ fields in order
// (core/ssz/types.hpp): deposits and signing, the execution payload and its header, the beacon
// block and the BeaconState per fork, with the preset values that size them.
#pragma once

#include "core/consensus/block.hpp"
#include "core/consensus/deposit.hpp"
#include "core/consensus/execution.hpp"
#include "core/consensus/fork.hpp"
#include "core/consensus/preset.hpp"
#include "core/consensus/state.hpp"
#include "core/consensus/types.hpp"
