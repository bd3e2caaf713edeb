#!/usr/bin/env python3
"""End-to-end runs of vardel-hash across the two layers: the execution genesis files of windrel,
quarnel and ovalith beside vardel-beacon's genesis.ssz and config.yaml.

  cross_layer.py BIN_DIR CASES_DIR

For every configuration of CASES_DIR the five files describe one chain, and the summary lines
of the consensus files hold what this script reads from their bytes itself. Then the rows where
they must not: a state of another configuration, a config with a fork epoch or a blob maximum
changed, a truncated state, each with its exact message.
"""
import json
import re
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from run_hash import check, expect_failure, failures, hash_files  # noqa: E402

BIN_DIR, CASES = Path(sys.argv[1]), Path(sys.argv[2])
EXECUTION = ("genesis.json", "besu.json", "chainspec.json")
FAR_FUTURE = 2**64 - 1
FORKS = ("altair", "bellatrix", "capella", "deneb", "electra", "fulu", "gloas", "heze")

# The hash tree roots that Lodestar computed for two of the cases' states
# (tests/beacon/genesis_state_test.cpp): state root and genesis_validators_root.
LODESTAR_ROOTS = {
    "fulu-minimal-genesis": (
        "0xa030cec37b355eb39580aff1ffa2c4617a65798713242239eeeebbf627595fa1",
        "0x12a39aca4d509c703e03e49978e4f0c20a459df4d16a8a49d12e84e30c3c8091"),
    "capella-minimal-bls": (
        "0x38a9693d6be6fb1c25bd343794806cfe7981ec799ddcedb9f18c7e451177cfce",
        "0xd70d5c02bb149ae7cf4e6b92f5b99f0fa18c1bff9a10cc3dff0aec3dd4b535b0"),
}


def run(program, *args, **kwargs):
    return subprocess.run([str(BIN_DIR / program)] + [str(a) for a in args],
                          capture_output=True, check=True, **kwargs)


def write_devnet(config, folder):
    """vardel-beacon's files and the three generators' outputs of one configuration."""
    run("vardel-beacon", config, folder)
    for program, name in zip(("windrel", "quarnel", "ovalith"), EXECUTION):
        (folder / name).write_bytes(run(program, config).stdout)


def read_config(path):
    """The chain config's top-level scalars as text, and BLOB_SCHEDULE as (epoch, max) pairs."""
    values, schedule = {}, []
    for line in path.read_text().splitlines():
        entry = re.match(r"  - EPOCH: (\d+)$", line)
        if entry:
            schedule.append([int(entry.group(1)), None])
            continue
        maximum = re.match(r"    MAX_BLOBS_PER_BLOCK: (\d+)$", line)
        if maximum:
            schedule[-1][1] = int(maximum.group(1))
            continue
        pair = re.match(r"([A-Z0-9_]+): (.*)$", line)
        if pair:
            values[pair.group(1)] = pair.group(2).strip("'")
    return values, schedule


def state_fields(ssz, preset, gloas):
    """genesis_time, genesis_validators_root, fork.current_version, validator count and the
    block hash (the payload header's, or Gloas's latest_block_hash), read from the bytes by the
    BeaconState's field layout."""
    roots = 8192 if preset == "mainnet" else 64
    genesis_time, = struct.unpack_from("<Q", ssz, 0)
    validators_root = "0x" + ssz[8:40].hex()
    version = "0x" + ssz[52:56].hex()
    # After the history vectors: historical_roots' offset, eth1_data (72 bytes), the offset of
    # eth1_data_votes, eth1_deposit_index, then the offsets of validators and balances.
    at = 176 + 2 * 32 * roots + 4 + 72 + 4 + 8
    validators, balances = struct.unpack_from("<II", ssz, at)
    # The payload header is the eighth variable-size field, after the randao mixes, slashings,
    # participation offsets, justification bits, checkpoints, inactivity scores and sync
    # committees; its block_hash is 472 bytes in.
    historical = 65536 if preset == "mainnet" else 64
    slashings = 8192 if preset == "mainnet" else 64
    committee = (512 if preset == "mainnet" else 32) * 48 + 48
    header_offset_at = (at + 8 + 32 * historical + 8 * slashings + 4 + 4 + 1 + 3 * 40 + 4 +
                        2 * committee)
    if gloas:  # latest_block_hash takes the header's place, in the fixed part
        block_hash = "0x" + ssz[header_offset_at:header_offset_at + 32].hex()
    else:
        header, = struct.unpack_from("<I", ssz, header_offset_at)
        block_hash = "0x" + ssz[header + 472:header + 504].hex()
    return genesis_time, validators_root, version, (balances - validators) // 121, block_hash


def expected_consensus_lines(folder, name):
    ssz = (folder / "genesis.ssz").read_bytes()
    values, schedule = read_config(folder / "config.yaml")
    preset = values["PRESET_BASE"]
    epochs = {fork: int(values[fork.upper() + "_FORK_EPOCH"]) for fork in FORKS}
    genesis_time, validators_root, version, count, block_hash = state_fields(
        ssz, preset, epochs["gloas"] == 0)
    fork = next(f for f in reversed(FORKS) if values[f.upper() + "_FORK_VERSION"] == version)
    check("%s: the state's fork is the latest at epoch 0" % name,
          epochs[fork] == 0 and all(epochs[f] != 0 for f in FORKS[FORKS.index(fork) + 1:]))
    state = folder / "genesis.ssz"
    lines = ("%s: %s state ROOT (%d validators)\n  genesis time %d, genesis_validators_root %s, "
             "%s preset, block %s\n" % (state, fork, count, genesis_time, validators_root,
                                        preset, block_hash))
    scheduled = ", ".join("%s %d" % (f, epochs[f]) for f in FORKS if epochs[f] != FAR_FUTURE)
    maxima = [(int(values["MAX_BLOBS_PER_BLOCK"]), epochs["deneb"]),
              (int(values["MAX_BLOBS_PER_BLOCK_ELECTRA"]), epochs["electra"])]
    maxima = [m for m in maxima if m[1] != FAR_FUTURE] + [(m, e) for e, m in schedule]
    blobs = ("max blobs " + ", ".join("%d from epoch %d" % m for m in maxima)) if maxima \
        else "no blobs"
    lines += "%s: consensus config, %s preset, %s s slots\n  epochs %s; %s\n" % (
        folder / "config.yaml", preset, values["SECONDS_PER_SLOT"], scheduled, blobs)
    return lines, block_hash


def same_chain(work):
    for config in sorted(CASES.glob("*.yaml")):
        name = config.stem
        folder = work / name
        write_devnet(config, folder)
        paths = [folder / f for f in EXECUTION + ("genesis.ssz", "config.yaml")]
        result = hash_files(BIN_DIR, paths)
        out = result.stdout.decode()
        if result.returncode != 0 or result.stderr:
            check("same chain/" + name, False, "exit %d, stderr %r" % (result.returncode,
                                                                       result.stderr))
            continue
        execution = hash_files(BIN_DIR, paths[:3]).stdout.decode()
        consensus, block_hash = expected_consensus_lines(folder, name)
        root = re.search(r"state (0x[0-9a-f]{64}) \(\d+ validators?\)", out)
        expected = execution.replace("same chain\n", "") + consensus.replace(
            "ROOT", root.group(1) if root else "?") + "same chain\n"
        check("same chain/" + name, out == expected, "stdout %r, expected %r" % (out, expected))
        check("same chain/%s: the state's block is windrel's" % name,
              "geth block %s state" % block_hash in execution)
        if name in LODESTAR_ROOTS:
            state_root, validators_root = LODESTAR_ROOTS[name]
            check("same chain/%s: Lodestar's roots" % name,
                  "state %s (" % state_root in out and
                  "genesis_validators_root %s," % validators_root in out)
        # In any order, and with the chainspec first: Nethermind's file has no BPO time keys,
        # and its blob schedule alone must agree with BLOB_SCHEDULE.
        reordered = hash_files(BIN_DIR, [paths[4], paths[2], paths[3], paths[0]])
        check("same chain/%s in another order" % name, reordered.returncode == 0 and
              reordered.stdout.decode().endswith("same chain\n"), repr(reordered.stderr))
        # Pipes are read once: the content tells the files apart there too.
        piped = subprocess.run(["bash", "-c", '"$0" <(cat "$1") <(cat "$2") <(cat "$3")',
                                str(BIN_DIR / "vardel-hash"), str(paths[1]), str(paths[3]),
                                str(paths[4])], capture_output=True)
        check("same chain/%s through pipes" % name, piped.returncode == 0 and
              piped.stdout.decode().endswith("same chain\n"), repr(piped.stderr))


def edited(source, target, old, new):
    text = source.read_text()
    check("fixture edit %s" % target.name, old in text, "%r not in %s" % (old, source))
    target.write_text(text.replace(old, new, 1))
    return target


def blob_difference(config, execution, consensus_max, time, execution_max):
    return "%s differs from %s: max blobs per block %d from %d in %s, %d in %s" % (
        config, execution, consensus_max, time, config, execution_max, execution)


def differences(work):
    fulu = work / "fulu-minimal-genesis"
    deneb = work / "deneb-mainnet-execution"
    bpo = work / "electra-mainnet-bpo"
    other = work / "other"
    # The same configuration a minute later: another execution block, the same forks.
    edited(CASES / "fulu-minimal-genesis.yaml", work / "later.yaml",
           "genesis_timestamp: 1770000000", "genesis_timestamp: 1770000060")
    write_devnet(work / "later.yaml", other)
    later_block = re.search(r"block (0x[0-9a-f]{64})",
                            hash_files(BIN_DIR, [other / "genesis.json"]).stdout.decode())
    fulu_block = re.search(r"block (0x[0-9a-f]{64})",
                           hash_files(BIN_DIR, [fulu / "genesis.json"]).stdout.decode())

    def el(folder):
        return [folder / f for f in EXECUTION]

    rows = [
        ("state of another configuration", el(fulu) + [other / "genesis.ssz", fulu / "config.yaml"],
         "%s differs from %s: block hash is %s, not %s" % (
             other / "genesis.ssz", fulu / "genesis.json", later_block.group(1),
             fulu_block.group(1))),
        ("state of another preset", el(fulu) + [work / "fulu-mainnet-bpo" / "genesis.ssz",
                                                fulu / "config.yaml"],
         "%s differs from %s: its preset is mainnet, not minimal (PRESET_BASE)" % (
             work / "fulu-mainnet-bpo" / "genesis.ssz", fulu / "config.yaml")),
        ("state of an earlier fork", el(fulu) + [work / "electra-minimal-compounding" /
                                                 "genesis.ssz", fulu / "config.yaml"],
         "%s differs from %s: its fork is electra, not fulu (the latest fork at epoch 0)" % (
             work / "electra-minimal-compounding" / "genesis.ssz", fulu / "config.yaml")),
        ("fork version changed", el(fulu) + [fulu / "genesis.ssz", edited(
            fulu / "config.yaml", work / "version.yaml", "FULU_FORK_VERSION: 0x70000038",
            "FULU_FORK_VERSION: 0x71000038")],
         "%s differs from %s: fork.current_version is 0x70000038, not FULU_FORK_VERSION "
         "0x71000038" % (fulu / "genesis.ssz", work / "version.yaml")),
        ("fork epoch changed", el(deneb) + [deneb / "genesis.ssz", edited(
            deneb / "config.yaml", work / "electra.yaml", "ELECTRA_FORK_EPOCH: 5",
            "ELECTRA_FORK_EPOCH: 6")],
         "%s differs from %s: prague at 1735692024 (ELECTRA_FORK_EPOCH 6) in %s, at 1735691640 "
         "in %s" % (work / "electra.yaml", deneb / "genesis.json", work / "electra.yaml",
                    deneb / "genesis.json")),
        ("fork at genesis moved", [deneb / "besu.json", deneb / "genesis.ssz", edited(
            deneb / "config.yaml", work / "capella.yaml", "DENEB_FORK_EPOCH: 0",
            "DENEB_FORK_EPOCH: 18446744073709551615")],
         "%s differs from %s: its fork is deneb, not capella (the latest fork at epoch 0)" % (
             deneb / "genesis.ssz", work / "capella.yaml")),
        ("fork no longer scheduled", [work / "fulu-mainnet-bpo" / "chainspec.json",
                                      work / "fulu-mainnet-bpo" / "genesis.ssz", edited(
            work / "fulu-mainnet-bpo" / "config.yaml", work / "gloas.yaml",
            "GLOAS_FORK_EPOCH: 100", "GLOAS_FORK_EPOCH: 18446744073709551615")],
         "%s differs from %s: amsterdam not active in %s, at 1760038460 in %s" % (
             work / "gloas.yaml", work / "fulu-mainnet-bpo" / "chainspec.json",
             work / "gloas.yaml", work / "fulu-mainnet-bpo" / "chainspec.json")),
        ("BPO maximum changed", el(fulu) + [fulu / "genesis.ssz", edited(
            fulu / "config.yaml", work / "bpo.yaml", "    MAX_BLOBS_PER_BLOCK: 18",
            "    MAX_BLOBS_PER_BLOCK: 19")],
         blob_difference(work / "bpo.yaml", fulu / "genesis.json", 19, 1770000222, 18)),
        ("BPO maximum changed, the chainspec first", [fulu / "chainspec.json",
                                                      fulu / "genesis.ssz", work / "bpo.yaml"],
         blob_difference(work / "bpo.yaml", fulu / "chainspec.json", 19, 1770000222, 18)),
        ("BPO epoch changed", el(bpo) + [bpo / "genesis.ssz", edited(
            bpo / "config.yaml", work / "bpo-epoch.yaml", "  - EPOCH: 3", "  - EPOCH: 4")],
         blob_difference(work / "bpo-epoch.yaml", bpo / "genesis.json", 21, 1780001212, 32)),
        ("Electra maximum changed", el(fulu) + [fulu / "genesis.ssz", edited(
            fulu / "config.yaml", work / "electra-max.yaml", "MAX_BLOBS_PER_BLOCK_ELECTRA: 12",
            "MAX_BLOBS_PER_BLOCK_ELECTRA: 9")],
         blob_difference(work / "electra-max.yaml", fulu / "genesis.json", 9, 0, 12)),
    ]
    # A BPO fork in the execution files alone that changes the target and keeps the maximum.
    document = json.loads((fulu / "genesis.json").read_text())
    document["config"]["bpo2Time"] = 1770000270
    document["config"]["blobSchedule"]["bpo2"] = dict(
        document["config"]["blobSchedule"]["bpo1"], target=13)
    (work / "bpo2.json").write_text(json.dumps(document))
    rows.append(("BPO fork the config lacks", [work / "bpo2.json", fulu / "genesis.ssz",
                                               fulu / "config.yaml"],
                 "%s differs from %s: blob parameters change at 1770000270 in %s, at no fork "
                 "of %s" % (fulu / "config.yaml", work / "bpo2.json", work / "bpo2.json",
                            fulu / "config.yaml")))
    for name, paths, line in rows:
        result = hash_files(BIN_DIR, paths)
        summaries = hash_files(BIN_DIR, paths[:1]).stdout
        check("differs/%s: the summaries stand" % name,
              result.stdout.startswith(summaries.replace(b"same chain\n", b"")))
        expect_failure("differs/" + name, result, line, stdout=result.stdout)


def refusals(work):
    fulu = work / "fulu-minimal-genesis"
    state = (fulu / "genesis.ssz").read_bytes()
    (work / "cut.ssz").write_bytes(state[:-1])
    (work / "cut-fixed.ssz").write_bytes(state[:5000])
    (work / "short.ssz").write_bytes(state[:100])
    config = fulu / "config.yaml"
    (work / "bom.json").write_bytes(b"\xef\xbb\xbf" + (fulu / "genesis.json").read_bytes())
    rows = [
        ("a byte-order mark stays the JSON reader's", [work / "bom.json"],
         "%s: begins with a byte-order mark" % (work / "bom.json")),
        ("truncated state", [fulu / "genesis.json", work / "cut.ssz", config],
         "%s: has the layout of a fulu BeaconState of the minimal preset, but not a valid SSZ "
         "Container: the offsets of latest_execution_payload_header are out of order"
         % (work / "cut.ssz")),
        ("state cut in its fixed part", [work / "cut-fixed.ssz"],
         "%s: has the layout of a fulu BeaconState of the minimal preset, but not a valid SSZ "
         "Container: the fixed part ends early at randao_mixes" % (work / "cut-fixed.ssz")),
        # Too short for any state's layout: read as text, which it is not.
        ("a hundred bytes of a state", [work / "short.ssz"], "%s:1:1: invalid UTF-8"
         % (work / "short.ssz")),
        ("state without its config", [fulu / "genesis.json", fulu / "genesis.ssz"],
         "%s: its config.yaml is needed too, whose fork epochs and blob schedule are compared "
         "with the execution files" % (fulu / "genesis.ssz")),
        ("config without its state", [fulu / "genesis.json", config],
         "%s: the genesis state is needed too, whose genesis time starts the fork times "
         "compared with the execution files" % config),
        ("two states", [fulu / "genesis.ssz", config, fulu / "genesis.ssz"],
         "%s: a second genesis state (%s is one): name one state and its config"
         % (fulu / "genesis.ssz", fulu / "genesis.ssz")),
        ("YAML that is no chain config", [CASES / "fulu-minimal-genesis.yaml"],
         "%s: is YAML without PRESET_BASE: neither a consensus config nor a genesis file"
         % (CASES / "fulu-minimal-genesis.yaml")),
        ("unknown preset", [edited(config, work / "gnosis.yaml", "PRESET_BASE: 'minimal'",
                                   "PRESET_BASE: 'gnosis'")],
         "%s:1:14: PRESET_BASE: must be mainnet or minimal, not \"gnosis\"" % (
             work / "gnosis.yaml")),
        ("epoch not a number", [edited(config, work / "epoch.yaml", "FULU_FORK_EPOCH: 0",
                                       "FULU_FORK_EPOCH: soon")],
         "%s:30:18: FULU_FORK_EPOCH: must be a decimal integer of at most 64 bits, not "
         "\"soon\"" % (work / "epoch.yaml")),
        ("version not four bytes", [edited(config, work / "short-version.yaml",
                                           "FULU_FORK_VERSION: 0x70000038",
                                           "FULU_FORK_VERSION: 0x7000")],
         "%s:29:20: FULU_FORK_VERSION: must be a fork version, 0x and 8 hex digits, not 0x7000"
         % (work / "short-version.yaml")),
        ("slot in milliseconds only, not whole seconds", [edited(
            edited(config, work / "ms.yaml", "SECONDS_PER_SLOT: 6\n", ""), work / "ms.yaml",
            "SLOT_DURATION_MS: 6000", "SLOT_DURATION_MS: 6500")],
         "%s:38:19: SLOT_DURATION_MS: must be a whole number of seconds, not 6500"
         % (work / "ms.yaml")),
        ("BLOB_SCHEDULE entry without its maximum", [edited(
            config, work / "entry.yaml", "    MAX_BLOBS_PER_BLOCK: 18\n", "")],
         "%s:123:5: BLOB_SCHEDULE: an entry has no MAX_BLOBS_PER_BLOCK" % (work / "entry.yaml")),
    ]
    for name, paths, line in rows:
        expect_failure("refused/" + name, hash_files(BIN_DIR, paths), line)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        same_chain(work)
        differences(work)
        refusals(work)
    if failures:
        print("%d failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
