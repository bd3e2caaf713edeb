"""Named-network cases for run_e2e.py, with their expected outputs.

The expectation is computed independently of the programs: Python's json module reads the
installed file (first position and last value for a repeated key, exact integers, NaN and the
infinities) and prints it with indent=2 and ASCII escapes, which is the programs' layout. The
electra and fulu settings are applied to the parsed file by the few rules below.
"""
import json
from pathlib import Path

NETWORKS = {"mainnet": "1", "sepolia": '"11155111"', "holesky": "0x4268"}
FILES = {"ovalith": "chainspec.json", "quarnel": "besu_genesis.json", "windrel": "genesis.json"}

# Keys that only custom networks read; on a named network they must change nothing.
CUSTOM_ONLY = """terminal_total_difficulty: 0
capella_fork_epoch: 0
deneb_fork_epoch: 5
"""

FORKS = CUSTOM_ONLY + """genesis_timestamp: 1700000000
genesis_delay: 60
preset_base: mainnet
slot_duration_in_seconds: 12
electra_fork_epoch: 10
fulu_fork_epoch: 0
target_blobs_per_block_prague: 6
max_blobs_per_block_prague: 9
basefee_update_fraction_prague: 5007716
target_blobs_per_block_osaka: 10
max_blobs_per_block_osaka: 15
basefee_update_fraction_osaka: 8346193
"""
ELECTRA_TIME = 1700000000 + 60 + 10 * 32 * 12

CHAINSPEC_ELECTRA = ["eip2537TransitionTimestamp", "eip2935TransitionTimestamp",
                     "eip6110TransitionTimestamp", "eip7002TransitionTimestamp",
                     "eip7251TransitionTimestamp", "eip7702TransitionTimestamp",
                     "eip7623TransitionTimestamp"]


class Refused(Exception):
    pass


def blob_entry(values, hexadecimal):
    keys = ("target", "max", "baseFeeUpdateFraction")
    return {k: (hex(v) if hexadecimal else v) for k, v in zip(keys, values)}


def apply_forks(doc, program):
    chainspec = program == "ovalith"
    container = "params" if chainspec else "config"
    blocks = [
        (CHAINSPEC_ELECTRA if chainspec else ["pragueTime"],
         hex(ELECTRA_TIME) if chainspec else ELECTRA_TIME, "prague", (6, 9, 5007716)),
        (["eip7692TransitionTimestamp"] if chainspec else ["osakaTime"], 0, "osaka",
         (10, 15, 8346193)),
    ]
    for keys, time, fork, values in blocks:
        forks = doc.get(container)
        if not isinstance(forks, dict):
            raise Refused(container)
        for key in keys:
            forks[key] = time
        if not isinstance(forks.get("blobSchedule"), dict):
            raise Refused("blobSchedule")
        forks["blobSchedule"][fork] = blob_entry(values, chainspec)


def output(doc):
    return (json.dumps(doc, indent=2, ensure_ascii=True) + "\n").encode()


def expectation(path, program, with_forks):
    doc = json.loads(path.read_text(encoding="utf-8"))
    try:
        if with_forks:
            apply_forks(doc, program)
        if program == "quarnel":
            if not isinstance(doc.get("config"), dict):
                raise Refused("config")
            doc["config"]["ethash"] = {}
    except Refused as refused:
        return str(refused)
    return output(doc)


def named_cases(folder: Path):
    """(name, program, configuration text, expected stdout bytes or diagnostic text)."""
    for network, chain_id in NETWORKS.items():
        for program, file_name in FILES.items():
            path = folder / network / file_name
            plain = "chain_id: %s\n" % chain_id + CUSTOM_ONLY
            yield network, program, plain, expectation(path, program, False)
            forks = "chain_id: %s\n" % chain_id + FORKS
            yield network + " electra and fulu", program, forks, expectation(path, program, True)
