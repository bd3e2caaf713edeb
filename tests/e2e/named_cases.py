"""Named-network cases for run_e2e.py, with their expected outputs.

The expectation is computed independently of the programs: Python's json module reads the
installed file (first position and last value for a repeated key, exact integers, NaN and the
infinities) and prints it with indent=2 and ASCII escapes, which is the programs' layout. The
electra, fulu and BPO settings are applied to the parsed file by the few rules below; a refusal
is expected as the whole diagnostic, less the program's name.
"""
import json
from pathlib import Path

NETWORKS = {"mainnet": "1", "sepolia": '"11155111"', "holesky": "0x4268", "hoodi": "560048"}
FILES = {"ovalith": "chainspec.json", "quarnel": "besu_genesis.json", "windrel": "genesis.json"}

# Keys that only custom networks read; on a named network they must change nothing.
CUSTOM_ONLY = """terminal_total_difficulty: 0
capella_fork_epoch: 0
deneb_fork_epoch: 5
"""

# After every published fork that the configured ones follow, and before Sepolia's published
# Amsterdam (1791294816 in its chainspec), which they precede: the execution clients
# refuse fork times out of order.
GENESIS_TIMESTAMP = 1770000000
TIMING = CUSTOM_ONLY + """genesis_timestamp: %d
genesis_delay: 60
preset_base: mainnet
slot_duration_in_seconds: 12
""" % GENESIS_TIMESTAMP
PRAGUE = (6, 9, 5007716)
# (configuration key stem, epoch, execution-layer fork, blob values or None)
BLOCKS = [("electra", 10, "prague", PRAGUE), ("fulu", 15, "osaka", PRAGUE),
          ("bpo1", 20, "bpo1", (10, 15, 8346193)), ("bpo2", 30, "bpo2", (14, 21, 11684671))]
BLOB_STEMS = ("target_blobs_per_block", "max_blobs_per_block", "basefee_update_fraction")


def forks_text(blocks):
    text = TIMING
    for stem, epoch, fork, values in blocks:
        text += "%s_fork_epoch: %d\n" % (stem, epoch)
        if values is None:
            continue
        text += "".join("%s_%s: %s\n" % (key, fork, value) for key, value in zip(BLOB_STEMS, values))
    return text


FORKS = forks_text(BLOCKS)
# Gloas after them: time keys alone, the named network's accounts unchanged.
GLOAS_BLOCKS = BLOCKS + [("gloas", 40, "amsterdam", None)]
GLOAS = forks_text(GLOAS_BLOCKS)
# Osaka's blob values differ from those that Prague put in force.
OSAKA_CHANGED = forks_text([BLOCKS[0], ("fulu", 15, "osaka", (6, 12, 5007716))])


def time_of(epoch):
    return GENESIS_TIMESTAMP + 60 + epoch * 32 * 12


CHAINSPEC_TIME_KEYS = {
    "electra": ["eip2537TransitionTimestamp", "eip2935TransitionTimestamp",
                "eip6110TransitionTimestamp", "eip7002TransitionTimestamp",
                "eip7251TransitionTimestamp", "eip7702TransitionTimestamp",
                "eip7623TransitionTimestamp"],
    "fulu": ["eip7594TransitionTimestamp", "eip7823TransitionTimestamp",
             "eip7825TransitionTimestamp", "eip7883TransitionTimestamp",
             "eip7918TransitionTimestamp", "eip7934TransitionTimestamp",
             "eip7939TransitionTimestamp", "eip7951TransitionTimestamp"],
    "gloas": ["eip%dTransitionTimestamp" % eip
              for eip in (2780, 7708, 7778, 7843, 7928, 7954, 7976, 7981, 8024, 8037, 8038, 8246,
                          8282)],
}
CLIENT_TIME_KEYS = {"electra": ["pragueTime"], "fulu": ["osakaTime"], "bpo1": ["bpo1Time"],
                    "bpo2": ["bpo2Time"], "gloas": ["amsterdamTime"]}


class Refused(Exception):
    pass


def value_position(config, key):
    """Where the value of `key`, written as "key: value" on a line of its own, stands in
    config.yaml: line:column."""
    line = next(i for i, text in enumerate(config.splitlines(), 1) if text.startswith(key + ":"))
    return "config.yaml:%d:%d" % (line, len(key) + 3)


def nethermind_number(value):
    """A number as Nethermind reads one: JSON integers, hexadecimal text after "0x" or a leading
    zero, other text decimal."""
    if isinstance(value, int):
        return value
    if value.lower().startswith("0x"):
        return int(value[2:], 16)
    return int(value, 16 if value.startswith("0") and len(value) > 1 else 10)


def blob_entry(values, hexadecimal):
    return {k: (hex(v) if hexadecimal else v) for k, v in zip(BLOB_FIELDS, values)}


BLOB_FIELDS = ("target", "max", "baseFeeUpdateFraction")


def in_force_before_fulu(schedule, fulu_time, numeric):
    """The values in force before Fulu, as numbers where the format's clients read numbers, and
    the entry's place in the schedule as a diagnostic names it (".prague", "[1]")."""
    if isinstance(schedule, dict):
        name = "prague" if "prague" in schedule else "cancun"
        entry, place = schedule.get(name), "." + name
    else:
        earlier = [e for e in schedule if nethermind_number(e["timestamp"]) <= fulu_time]
        entry = max(earlier, key=lambda e: nethermind_number(e["timestamp"]), default=None)
        place = "[%d]" % schedule.index(entry) if entry is not None else ""
    if entry is None:
        return None, None
    read = nethermind_number if numeric else (lambda v: v)
    return tuple(read(entry[k]) for k in BLOB_FIELDS), place


def apply_forks(doc, program, blocks, config, shown_path):
    chainspec = program == "ovalith"
    container = "params" if chainspec else "config"
    for stem, epoch, fork, values in blocks:
        needed_by = "(needed by %s_fork_epoch)" % stem
        forks = doc.get(container)
        if not isinstance(forks, dict):
            raise Refused("%s: the top-level value has no %s object %s"
                          % (shown_path, container, needed_by))
        time = time_of(epoch)
        keys = (CHAINSPEC_TIME_KEYS if chainspec else CLIENT_TIME_KEYS).get(stem, [])
        previous = forks.get(keys[0]) if keys else None
        for key in keys:
            forks[key] = hex(time) if chainspec else time
        if values is None:
            continue
        schedule = forks.get("blobSchedule")
        if not isinstance(schedule, (dict, list)):
            raise Refused("%s: %s has no blobSchedule object or array %s"
                          % (shown_path, container, needed_by))
        if fork == "osaka":
            before, place = in_force_before_fulu(schedule, time, chainspec)
            for stem_key, field, own, earlier in zip(BLOB_STEMS, BLOB_FIELDS, values,
                                                     before or values):
                if own != earlier:
                    key = stem_key + "_osaka"
                    raise Refused(
                        "%s: %s differs from %s: %s.blobSchedule%s.%s, the value in force before "
                        "Fulu, which clients keep at Osaka; to change the blob schedule after "
                        "Fulu, set bpo1_fork_epoch and its blob keys"
                        % (value_position(config, key), key, shown_path, container, place, field))
            if isinstance(schedule, list):
                continue
        entry = blob_entry(values, chainspec)
        if isinstance(schedule, dict):
            schedule[fork] = entry
            continue
        # Nethermind's array: the fork's old entry goes, the new one takes its place in time order.
        if previous is not None:
            schedule[:] = [e for e in schedule
                           if nethermind_number(e["timestamp"]) != nethermind_number(previous)]
        schedule[:] = [e for e in schedule if nethermind_number(e["timestamp"]) != time]
        schedule.append(dict(timestamp=hex(time), **entry))
        schedule.sort(key=lambda e: nethermind_number(e["timestamp"]))


def output(doc):
    return (json.dumps(doc, indent=2, ensure_ascii=True) + "\n").encode()


def expectation(path, program, blocks, config, shown_path):
    doc = json.loads(path.read_text(encoding="utf-8"))
    try:
        apply_forks(doc, program, blocks, config, shown_path)
        if program == "quarnel":
            if not isinstance(doc.get("config"), dict):
                raise Refused("%s: the top-level value has no config object (needed by ethash)"
                              % shown_path)
            doc["config"]["ethash"] = {}
    except Refused as refused:
        return str(refused)
    return output(doc)


def named_cases(folder: Path, install_folder):
    """(name, program, configuration text, expected stdout bytes or diagnostic text), with
    `folder` bound over `install_folder`."""
    for network, chain_id in NETWORKS.items():
        for program, file_name in FILES.items():
            path = folder / network / file_name
            shown = "%s/%s/%s" % (install_folder, network, file_name)
            plain = "chain_id: %s\n" % chain_id + CUSTOM_ONLY
            yield network, program, plain, expectation(path, program, [], plain, shown)
            forks = "chain_id: %s\n" % chain_id + FORKS
            yield (network + " electra, fulu, bpo1 and bpo2", program, forks,
                   expectation(path, program, BLOCKS, forks, shown))
            gloas = "chain_id: %s\n" % chain_id + GLOAS
            yield (network + " with gloas", program, gloas,
                   expectation(path, program, GLOAS_BLOCKS, gloas, shown))
            changed = "chain_id: %s\n" % chain_id + OSAKA_CHANGED
            yield (network + " osaka values changed", program, changed,
                   expectation(path, program, [BLOCKS[0], ("fulu", 15, "osaka", (6, 12, 5007716))],
                               changed, shown))
