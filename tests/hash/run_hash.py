#!/usr/bin/env python3
"""End-to-end runs of vardel-hash.

Each group checks the exit status, standard output byte for byte where it is known, and that a
run that fails prints nothing on standard output and exactly one line on standard error.

  run_hash.py BIN_DIR published DIR   the nine published files of DIR (exit 77 when absent)
  run_hash.py BIN_DIR generated       windrel, quarnel and ovalith output of one configuration
  run_hash.py BIN_DIR compare         files that agree in spelling only, and files that differ
  run_hash.py BIN_DIR fusaka          a Fusaka-era chain in three formats, and changes of its schedule
  run_hash.py BIN_DIR amsterdam       Glamsterdam devnets: accounts, the header, what clients refuse
  run_hash.py BIN_DIR failures        the table of bad inputs
  run_hash.py BIN_DIR streams         a closed pipe and a full disk on standard output
"""
import hashlib
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from keccak import keccak256  # noqa: E402
ROOT = HERE.parent.parent
GOLDEN = ROOT / "tests" / "e2e" / "golden"
sys.path.insert(0, str(ROOT / "tests" / "support"))
from peak_memory import run_measured  # noqa: E402
SKIP = 77
FILES = ("genesis.json", "besu_genesis.json", "chainspec.json")

failures = []


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": " + detail))
    if not ok:
        failures.append(name)


def hash_files(bin_dir, paths, cwd=None, stdout=subprocess.PIPE):
    return subprocess.run([str(bin_dir / "vardel-hash")] + [str(p) for p in paths], cwd=cwd,
                          stdout=stdout, stderr=subprocess.PIPE)


def expect_output(name, result, expected: str):
    if result.returncode != 0 or result.stderr:
        return check(name, False, "exit %d, stderr %r" % (result.returncode, result.stderr))
    check(name, result.stdout.decode() == expected,
          "stdout %r, expected %r" % (result.stdout.decode(), expected))


def expect_failure(name, result, line: str, stdout=b""):
    """Exit 1, `stdout` on standard output and the one line `line` on standard error."""
    err = result.stderr.decode("utf-8", "replace")
    if result.returncode != 1:
        return check(name, False, "exit %d, stderr %r" % (result.returncode, err))
    if result.stdout != stdout:
        return check(name, False, "stdout %r" % result.stdout[:300])
    check(name, err == "vardel-hash: " + line + "\n", "stderr %r, expected %r" % (err, line))


def expect_failure_containing(name, result, needle: str):
    err = result.stderr.decode("utf-8", "replace")
    if result.returncode != 1 or result.stdout:
        return check(name, False, "exit %d, stdout %r" % (result.returncode, result.stdout[:300]))
    if err.count("\n") != 1 or not err.startswith("vardel-hash: "):
        return check(name, False, "stderr is not one diagnostic line: %r" % err)
    check(name, needle in err, "stderr %r lacks %r" % (err, needle))


def summary(path, fmt, block, state, count, schedule):
    return "%s: %s block %s state %s (%d accounts)\n  %s\n" % (path, fmt, block, state, count,
                                                               schedule)


# Genesis block hash, state root and account count of each network.
NETWORKS = {
    "mainnet": ("0xd4e56740f876aef8c010b86a40d5f56745a118d0906a34e69aec8c0db1cb8fa3",
                "0xd7f8974fb5ac78d9ac099b9ad5018bedc2ce0a72dad1827a1709da30580f0544", 8893),
    "sepolia": ("0x25a5cc106eea7138acab33231d7160d69cb777ee0c2c553fcddf5138993e6dd9",
                "0x5eb6e371a698b8d68f665192350ffcecbbbf322916f4b51bd79bb6887da3f494", 15),
    "holesky": ("0xb5f7f912443c940f21fd611f12828d75b534364ed9e95ca4e307729a4661bde4",
                "0x69d8c9d72f6fa4ad42d4702b433707212f90db395eb54dc20bc85de253788783", 317),
    "hoodi": ("0xbbe312868b376a3001692a646dd2d7d1e4406380dfd86b98aa8a34d1557c971b",
              "0xda87d7f5f91c51508791bbcbd4aa5baf04917830b86985eeb9ad3d5bfb657576", 335),
}

# The schedules of the published files (genesis.json, besu_genesis.json, chainspec.json), each
# as its clients read it. The files were published at different dates: the Geth files of
# mainnet, Sepolia and Hoodi stop before Osaka, Sepolia's even before Prague, and Sepolia's
# chainspec already schedules Amsterdam.
BLOBS_BPO2 = "10/15/8346193 from %d, 14/21/11684671 from %d"
MAINNET_TO_PRAGUE = ("london block 12965000, ttd 58750000000000000000000, shanghai 1681338455, "
                     "cancun 1710338135, prague 1746612311")
MAINNET_BLOBS = "3/6/3338477 from 1710338135, 6/9/5007716 from 1746612311"
SEPOLIA_TO_CANCUN = "london block 0, ttd 17000000000000000, shanghai 1677557088, cancun 1706655072"
SEPOLIA_BLOBS = "3/6/3338477 from 1706655072, 6/9/5007716 from 1741159776, " + \
    BLOBS_BPO2 % (1761017184, 1761607008)
HOLESKY = ("london block 0, ttd 0, shanghai 1696000704, cancun 1707305664, prague 1740434112, "
           "osaka 1759308480; blobs 3/6/3338477 from 1707305664, 6/9/5007716 from 1740434112, "
           + BLOBS_BPO2 % (1759800000, 1760389824))
# Sepolia deploys EIP-8282's contracts by transaction before Amsterdam: a note, not a failure.
SEPOLIA_NOTE = ("note: no code yet at 0x0000bFF46984e3725691FA540a8C7589300D8282 (EIP-8282 builder "
                "deposit requests), 0x000064D678505ad48F8cCb093BC65613800E8282 (EIP-8282 builder "
                "exit requests), which Amsterdam needs from 1791294816")
HOODI_TO_PRAGUE = "london block 0, ttd 0, shanghai 0, cancun 0, prague 1742999832"
HOODI_BLOBS = "3/6/3338477 from 0, 6/9/5007716 from 1742999832"
SCHEDULES = {
    "mainnet": (
        MAINNET_TO_PRAGUE + "; blobs " + MAINNET_BLOBS,
        MAINNET_TO_PRAGUE + ", osaka 1764798551; blobs " + MAINNET_BLOBS + ", " +
        BLOBS_BPO2 % (1765290071, 1767747671),
        MAINNET_TO_PRAGUE + "; blobs " + MAINNET_BLOBS),
    "sepolia": (
        SEPOLIA_TO_CANCUN + "; blobs 3/6/3338477 from 1706655072",
        SEPOLIA_TO_CANCUN + ", prague 1741159776, osaka 1760427360; blobs " + SEPOLIA_BLOBS,
        SEPOLIA_TO_CANCUN + ", prague 1741159776, osaka 1760427360, amsterdam 1791294816; "
        "blobs " + SEPOLIA_BLOBS + "; " + SEPOLIA_NOTE),
    "holesky": (HOLESKY, HOLESKY, HOLESKY),
    "hoodi": (
        HOODI_TO_PRAGUE + "; blobs " + HOODI_BLOBS,
        HOODI_TO_PRAGUE + ", osaka 1761677592; blobs " + HOODI_BLOBS + ", " +
        BLOBS_BPO2 % (1762365720, 1762955544),
        HOODI_TO_PRAGUE + ", osaka 1761677592; blobs " + HOODI_BLOBS + ", " +
        BLOBS_BPO2 % (1762365720, 1762955544)),
}

# What vardel-hash finds between the three files of each network; None: the same chain.
PUBLISHED_DIFFERENCES = {
    "mainnet": "besu_genesis.json differs from genesis.json: osaka not active in genesis.json, "
               "at 1764798551 in besu_genesis.json",
    "sepolia": "besu_genesis.json differs from genesis.json: prague not active in genesis.json, "
               "at 1741159776 in besu_genesis.json",
    "holesky": None,
    "hoodi": "besu_genesis.json differs from genesis.json: osaka not active in genesis.json, "
             "at 1761677592 in besu_genesis.json",
}


def published(bin_dir, folder):
    if not folder.is_dir():
        print("SKIP: %s is absent" % folder)
        return SKIP
    for network, (block, state, count) in NETWORKS.items():
        paths = ["%s/%s" % (network, name) for name in FILES]
        printed = "".join(summary(p, "chainspec" if p.endswith("chainspec.json") else "geth",
                                  block, state, count, schedule)
                          for p, schedule in zip(paths, SCHEDULES[network]))
        result = hash_files(bin_dir, FILES, cwd=folder / network)
        printed = printed.replace(network + "/", "")
        difference = PUBLISHED_DIFFERENCES[network]
        if difference is None:
            expect_output("published/" + network, result, printed + "same chain\n")
        else:
            expect_failure("published/" + network, result, difference, stdout=printed.encode())
    return 0


# Block hash and state root of each configuration's genesis, as EthereumJS computes them (for
# forks_at_genesis with its zero-valued slot left out: EthereumJS stores zero-valued slots, which
# Geth leaves out), and the schedule all three files give.
SAME = "same"
FAILS = "fails"
CONTRACT = "0x4e59b44847b379578588920ca78fbf26c0b4956c"
FORKS_AT_GENESIS = (HERE / "forks_at_genesis.yaml").read_text()
GENERATED = [
    ("worked_example", GOLDEN / "worked_example" / "config.yaml", None,
     (SAME, "0x3cec5596f59a87bb0d2ef68ee41bd4f037541647ce6b6a12fa36e6e7eaae4a68",
      "0xa56e555d271e8cf2b9601828bd5d93a099aae1c1bee32c0308894072045e1787", 261,
      "london block 0, ttd 0, shanghai 0, cancun 0, prague 1700003900; "
      "blobs 3/6/4000000 from 0, 6/9/5000000 from 1700003900")),
    ("forks_at_genesis", HERE / "forks_at_genesis.yaml", None,
     (SAME, "0x2b398ca8862f258240b1f9681bc35b85ef5364eec804d5c83d5d10df16e4f461",
      "0xc86683aa6dbc91e96d34c389ca17443b5a3adb4e3b8b63d54e73c09355283010", 263,
      "london block 0, ttd 0, shanghai 0, cancun 0, prague 0; blobs 6/9/5007716 from 0")),
    # A listed account's nonce "10": copied as written, it is ten for Geth and sixteen for Besu.
    ("listed nonce \"10\"", None, FORKS_AT_GENESIS.replace('nonce: "5"', 'nonce: "10"'),
     (FAILS, 'genesis.json: Geth and Besu read account %s differently: nonce "10" is 10 for '
      'Geth, 16 for Besu' % CONTRACT)),
    ("listed nonce \"0xa\"", None, FORKS_AT_GENESIS.replace('nonce: "5"', 'nonce: "0xa"'),
     (SAME, None)),
    # A Fusaka-era network with BPO1 and BPO2: the same chain, Osaka keeping Prague's blob
    # parameters and each BPO fork changing them.
    ("Fusaka with BPO forks", ROOT / "examples" / "bpo.yaml", None,
     (SAME, None, "london block 0, ttd 0, shanghai 0, cancun 0, prague 0, osaka 1750000828; "
      "blobs 6/9/5007716 from 0, 10/15/8346193 from 1750001212, 14/21/11684671 from 1750001596")),
    # Prague and Osaka at one time, and the last BPO fork beyond 64 bits. (A pragueTime beyond
    # osakaTime, which left Cancun's parameters in force at Osaka, is refused by the generators:
    # the execution clients require fork times in order.)
    ("full_schedule", GOLDEN / "full_schedule" / "config.yaml", None,
     (SAME, None, "london block 0, ttd 58750000000000000000000, shanghai 1700000108, cancun "
      "1700000156, prague 1700000204, osaka 1700000204; blobs 3/6/3338477 from 1700000156, "
      "6/9/5007716 from 1700000204, 10/15/8346193 from 1700000252, 14/21/11684671 from "
      "885443715539758477580")),
    # Gloas: after the BPO forks, in the example and with the factory listed.
    ("Glamsterdam", ROOT / "examples" / "glamsterdam.yaml", None,
     (SAME, None, "london block 0, ttd 0, shanghai 0, cancun 0, prague 0, osaka 0, amsterdam "
      "1767226428; blobs 10/15/8346193 from 0, 14/21/11684671 from 1767226044")),
    ("gloas after bpo2", GOLDEN / "glamsterdam" / "config.yaml", None,
     (SAME, "0x97432f3b004b8f37104e4fc6c7aae33369ca69f2647e0a8172c6a05f5654b8d1",
      "0x4b911d528a8a24213dec93abe4d8fe821eb725419de49d301576866d7c384f6c", 264,
      "london block 0, ttd 0, shanghai 0, cancun 0, prague 0, osaka 1750000828, "
      "amsterdam 1750001980; blobs 6/9/5007716 from 0, 10/15/8346193 from 1750001212, "
      "14/21/11684671 from 1750001596")),
    # The bundled example changes with the project's defaults: only agreement is checked.
    ("bundled example", ROOT / "config" / "el" / "genesis-config.yaml", None, (SAME, None)),
]


def generate_all(bin_dir, config, work):
    """The three outputs of `config` in `work`, or None after a failed check."""
    paths = []
    for program, output in zip(("windrel", "quarnel", "ovalith"), FILES):
        with open(Path(work) / output, "wb") as out:
            run = subprocess.run([str(bin_dir / program), str(config)], stdout=out,
                                 stderr=subprocess.PIPE)
        if run.returncode != 0:
            return check("generated/%s" % config, False, "%s failed: %r" % (program, run.stderr))
        paths.append(output)
    return paths


def generated(bin_dir):
    with tempfile.TemporaryDirectory() as work:
        for name, config, text, expected in GENERATED:
            name = "generated/" + name
            if config is None:
                config = Path(work) / "config.yaml"
                config.write_text(text)
            paths = generate_all(bin_dir, config, work)
            if paths is None:
                continue
            result = hash_files(bin_dir, paths, cwd=work)
            lines = result.stdout.decode().splitlines()
            if expected[0] == FAILS:
                expect_failure(name, result, expected[1])
            elif expected[1] is None:
                schedules = set(lines[1:6:2]) if len(expected) < 3 else {"  " + expected[2]}
                check(name, result.returncode == 0 and lines[-1:] == ["same chain"]
                      and set(lines[1:6:2]) == schedules,
                      "exit %d, stdout %r" % (result.returncode, result.stdout))
            else:
                _, block, state, count, schedule = expected
                printed = "".join(summary(p, "chainspec" if p == "chainspec.json" else "geth",
                                          block, state, count, schedule) for p in paths)
                expect_output(name, result, printed + "same chain\n")
    return 0


def write(folder, name, document):
    path = Path(folder) / name
    path.write_text(document if isinstance(document, str) else json.dumps(document, indent=2))
    return name


# One chain written three ways: numbers as hex text, decimal text and JSON integers, addresses
# with and without 0x in either case, a precompile's builtin entry in the chainspec.
SPELLINGS = [
    {"config": {"chainId": 9, "londonBlock": "0x0", "shanghaiTime": 5},
     "alloc": {"0x00000000000000000000000000000000000000Aa": {
         "balance": "0x64", "nonce": 1, "code": "0x6000",
         "storage": {"0x01": "0x0a", "0x02": "0x00"}}},
     "difficulty": "0x1", "gasLimit": "0x1c9c380", "timestamp": "0x5", "nonce": "0x42",
     "extraData": "0xabcd"},
    {"config": {"chainId": 9, "londonBlock": 0, "shanghaiTime": "5"},
     "alloc": {"00000000000000000000000000000000000000AA": {
         "balance": "100", "nonce": "0x1", "code": "0X6000",
         "storage": {"0x0000000000000000000000000000000000000000000000000000000000000001":
                     "0x000000000000000000000000000000000000000000000000000000000000000a"}}},
     "baseFeePerGas": "0x3B9ACA00", "difficulty": 1, "gasLimit": "30000000",
     "timestamp": "5", "nonce": "0x42", "mixhash": "0x00", "extraData": "0xABCD"},
    {"name": "spelling", "engine": {"Ethash": {}},
     "params": {"eip1559Transition": "0x0", "eip4895TransitionTimestamp": "0x5",
                "eip3651TransitionTimestamp": "5", "eip3855TransitionTimestamp": 5,
                "eip3860TransitionTimestamp": "0x05"},
     "genesis": {"seal": {"ethereum": {"nonce": "0x0000000000000042", "mixHash": "0x00"}},
                 "difficulty": "0x01", "author": "0x0000000000000000000000000000000000000000",
                 "timestamp": 5, "extraData": "0xabcd", "gasLimit": 30000000},
     "accounts": {"0x0000000000000000000000000000000000000001": {"builtin": {"name": "ecrecover"}},
                  "0x00000000000000000000000000000000000000aa": {
                      "balance": 100, "nonce": "1", "code": "0x6000",
                      "storage": {"0x1": "0xa"}}}},
]


# One Fusaka-era chain in the three formats: Prague at genesis, Osaka, BPO1 and BPO2 later.
OSAKA, BPO1, BPO2 = 1700003900, 1700004000, 1700005000
BLOBS = {"cancun": (3, 6, 3338477), "prague": (6, 9, 5007716), "osaka": (6, 9, 5007716),
         "bpo1": (10, 15, 8346193), "bpo2": (14, 21, 11684671)}
CHAINSPEC_FORKS = {
    0: [4895, 3651, 3855, 3860, 4844, 4788, 1153, 5656, 6780, 2537, 2935, 6110, 7002, 7251, 7702,
        7623],
    OSAKA: [7594, 7823, 7825, 7883, 7918, 7934, 7939, 7951],
}
FUSAKA_ACCOUNT = {"0x00000000000000000000000000000000000000aa": {"balance": "0x64"}}
FUSAKA_HEADER = {"difficulty": "0x0", "gasLimit": "0x1c9c380", "timestamp": "0x6553f100",
                 "extraData": "0x"}


def fusaka_documents():
    config = {"chainId": 9, "londonBlock": 0, "terminalTotalDifficulty": 0, "shanghaiTime": 0,
              "cancunTime": 0, "pragueTime": 0, "osakaTime": OSAKA, "bpo1Time": BPO1,
              "bpo2Time": BPO2,
              "blobSchedule": {fork: {"target": t, "max": m, "baseFeeUpdateFraction": f}
                               for fork, (t, m, f) in BLOBS.items()}}
    geth = dict(FUSAKA_HEADER, config=config, alloc=FUSAKA_ACCOUNT, nonce="0x0")
    params = {"eip1559Transition": "0x0", "terminalTotalDifficulty": "0x0",
              "blobSchedule": [{"timestamp": hex(time), "target": hex(t), "max": hex(m),
                                "baseFeeUpdateFraction": hex(f)}
                               for time, (t, m, f) in ((0, BLOBS["prague"]),
                                                       (BPO1, BLOBS["bpo1"]),
                                                       (BPO2, BLOBS["bpo2"]))]}
    for time, eips in CHAINSPEC_FORKS.items():
        params.update({"eip%dTransitionTimestamp" % eip: hex(time) for eip in eips})
    chainspec = {"name": "fusaka", "engine": {"Ethash": {}}, "params": params,
                 "genesis": dict(FUSAKA_HEADER, author="0x" + "00" * 20,
                                 seal={"ethereum": {"nonce": "0x0000000000000000",
                                                    "mixHash": "0x" + "00" * 32}}),
                 "accounts": FUSAKA_ACCOUNT}
    return {"genesis.json": geth, "besu_genesis.json": json.loads(json.dumps(geth)),
            "chainspec.json": chainspec}


FUSAKA_SCHEDULE = ("london block 0, ttd 0, shanghai 0, cancun 0, prague 0, osaka 1700003900; "
                   "blobs 6/9/5007716 from 0, 10/15/8346193 from 1700004000, "
                   "14/21/11684671 from 1700005000")


def move_osaka_keys(doc):
    for eip in CHAINSPEC_FORKS[OSAKA]:
        doc["params"]["eip%dTransitionTimestamp" % eip] = hex(OSAKA + 1)


def drop_bpo1_entry(doc):
    del doc["params"]["blobSchedule"][1]


def add_eof(doc):
    doc["params"]["eip7692TransitionTimestamp"] = hex(OSAKA)


def change_bpo2_max(doc):
    doc["config"]["blobSchedule"]["bpo2"]["max"] = 20


# Each a change of one file of the Fusaka chain, and the first difference it makes.
FUSAKA_CHANGES = [
    ("osaka keys a second later", "chainspec.json", move_osaka_keys,
     "osaka at 1700003900 in genesis.json, at 1700003901 in chainspec.json"),
    ("a BPO entry removed", "chainspec.json", drop_bpo1_entry,
     "blob parameters from 1700004000 (target/max/fraction) 10/15/8346193 in genesis.json, "
     "6/9/5007716 in chainspec.json"),
    ("EIP-7692 added", "chainspec.json", add_eof,
     "eof not active in genesis.json, at 1700003900 in chainspec.json"),
    ("a blob max changed", "besu_genesis.json", change_bpo2_max,
     "blob parameters from 1700005000 (target/max/fraction) 14/21/11684671 in genesis.json, "
     "14/20/11684671 in besu_genesis.json"),
]


AMSTERDAM_EIPS = [2780, 7708, 7778, 7843, 7928, 7954, 7976, 7981, 8024, 8037, 8038, 8246, 8282]


CONTRACTS = ROOT / "data" / "contracts"
# EIP-8282's contracts, without which no block after Amsterdam is valid.
BUILDER_ACCOUNTS = {
    "0x0000bFF46984e3725691FA540a8C7589300D8282": "eip8282_builder_deposit.hex",
    "0x000064D678505ad48F8cCb093BC65613800E8282": "eip8282_builder_exit.hex",
}


def builder_accounts():
    return {address: {"balance": "0x0", "nonce": "0x1",
                      "code": (CONTRACTS / name).read_text().strip()}
            for address, name in BUILDER_ACCOUNTS.items()}


def amsterdam_at_genesis(documents, slot_number=7):
    """Amsterdam at genesis in every file, with EIP-8282's contracts and the slot number
    `slot_number`; Osaka and the BPO forks move to genesis too, since Geth wants none of them
    after Amsterdam."""
    for name, doc in documents.items():
        if name == "chainspec.json":
            doc["accounts"].update(builder_accounts())
            doc["params"].update({"eip%dTransitionTimestamp" % eip: "0x0"
                                  for eip in AMSTERDAM_EIPS + CHAINSPEC_FORKS[OSAKA]})
            target, maximum, fraction = BLOBS["bpo2"]
            doc["params"]["blobSchedule"] = [{"timestamp": "0x0", "target": hex(target),
                                              "max": hex(maximum),
                                              "baseFeeUpdateFraction": hex(fraction)}]
            doc["genesis"]["slotNumber"] = slot_number
        else:
            doc["alloc"].update(builder_accounts())
            doc["config"].update(osakaTime=0, bpo1Time=0, bpo2Time=0, amsterdamTime=0)
            doc["slotNumber"] = hex(slot_number)
    return documents


def amsterdam_in_besu_only(documents):
    del documents["genesis.json"]["config"]["amsterdamTime"]
    for eip in AMSTERDAM_EIPS:
        del documents["chainspec.json"]["params"]["eip%dTransitionTimestamp" % eip]


def fusaka(bin_dir):
    with tempfile.TemporaryDirectory() as work:
        paths = [write(work, n, d) for n, d in fusaka_documents().items()]
        result = hash_files(bin_dir, paths, cwd=work)
        lines = result.stdout.decode().splitlines()
        check("fusaka/same chain", result.returncode == 0 and len(lines) == 7
              and lines[1::2][:3] == ["  " + FUSAKA_SCHEDULE] * 3 and lines[6] == "same chain",
              "exit %d, stdout %r, stderr %r" % (result.returncode, result.stdout, result.stderr))
        # Amsterdam at genesis (EIP-7928, EIP-7843): the block access list hash and the slot
        # number join the header.
        documents = amsterdam_at_genesis(fusaka_documents())
        paths = [write(work, n, d) for n, d in documents.items()]
        result = hash_files(bin_dir, paths, cwd=work)
        lines = result.stdout.decode().splitlines()
        check("fusaka/amsterdam at genesis", result.returncode == 0 and lines[-1:] == ["same chain"]
              and ", amsterdam 0;" in lines[1], "stdout %r" % result.stdout)
        documents = amsterdam_at_genesis(fusaka_documents())
        amsterdam_in_besu_only(documents)
        paths = [write(work, n, d) for n, d in documents.items()]
        result = hash_files(bin_dir, paths, cwd=work)
        expect_failure("fusaka/Amsterdam at genesis in one file", result,
                       "besu_genesis.json differs from genesis.json: header field "
                       "blockAccessListHash is 0x1dcc4de8dec75d7aab85b567b6ccd41ad312451b948a7413f0"
                       "a142fd40d49347, not absent (Amsterdam is not active at the genesis "
                       "timestamp)", stdout=result.stdout)
        for name, changed, change, difference in FUSAKA_CHANGES:
            documents = fusaka_documents()
            change(documents[changed])
            paths = [write(work, n, d) for n, d in documents.items()]
            result = hash_files(bin_dir, paths, cwd=work)
            expect_failure("fusaka/" + name, result,
                           "%s differs from genesis.json: %s" % (changed, difference),
                           stdout=result.stdout)
            check("fusaka/" + name + ": every file printed",
                  len(result.stdout.decode().splitlines()) == 6, repr(result.stdout))
        documents = amsterdam_at_genesis(fusaka_documents())
        documents["besu_genesis.json"]["slotNumber"] = "0x8"
        paths = [write(work, n, d) for n, d in documents.items()]
        expect_failure("fusaka/slot number", hash_files(bin_dir, paths, cwd=work),
                       "besu_genesis.json differs from genesis.json: header field slotNumber is "
                       "0x8, not 0x7", stdout=hash_files(bin_dir, paths, cwd=work).stdout)
    return 0


AMSTERDAM_ACCOUNTS = dict(BUILDER_ACCOUNTS, **{
    "0x4e59b44847b379578588920cA78FbF26c0B4956C": "eip7997_factory.hex"})
EMPTY_TRIE = bytes.fromhex("56e81f171bcc55a6ff8345e692c0f86e5b48e01b996cadc001622fb5e363b421")


def rlp(item):
    """RLP of bytes or of a list of items."""
    if isinstance(item, list):
        payload = b"".join(rlp(i) for i in item)
        prefix = 0xc0
    else:
        if len(item) == 1 and item[0] < 0x80:
            return item
        payload, prefix = item, 0x80
    if len(payload) < 56:
        return bytes([prefix + len(payload)]) + payload
    size = len(payload).to_bytes((len(payload).bit_length() + 7) // 8, "big")
    return bytes([prefix + 55 + len(size)]) + size + payload


def quantity(number):
    return number.to_bytes((number.bit_length() + 7) // 8, "big")


def number_of(text):
    return int(text, 16) if str(text).startswith("0x") else int(text)


def geth_block_hash(doc, state_root):
    """The genesis block hash of a Geth file with every fork to Amsterdam active at genesis, as
    Geth's core/genesis.go builds the header: the fields of the file, the empty roots and lists of
    each fork, no slot number in the file (0)."""
    empty_list_hash = keccak256(rlp([]))
    header = [
        bytes.fromhex(doc["parentHash"][2:]), empty_list_hash, bytes.fromhex(doc["coinbase"][2:]),
        state_root, EMPTY_TRIE, EMPTY_TRIE, bytes(256), quantity(number_of(doc["difficulty"])),
        b"", quantity(number_of(doc["gasLimit"])), b"", quantity(number_of(doc["timestamp"])),
        bytes.fromhex(doc["extraData"][2:]), bytes.fromhex(doc["mixhash"][2:]),
        number_of(doc["nonce"]).to_bytes(8, "big"),
        quantity(number_of(doc.get("baseFeePerGas", 1000000000))),
        EMPTY_TRIE,                     # withdrawalsRoot
        b"", b"",                       # blobGasUsed, excessBlobGas
        bytes(32),                      # parentBeaconBlockRoot
        hashlib.sha256(b"").digest(),   # requestsHash: no requests
        empty_list_hash,                # blockAccessListHash: the empty list
        b"",                            # slotNumber
    ]
    return "0x" + keccak256(rlp(header)).hex()


def amsterdam(bin_dir):
    with tempfile.TemporaryDirectory() as work:
        # Every fork at genesis, so that the header carries Amsterdam's fields: the example with
        # gloas at epoch 0 and its second BPO fork left out (two at one epoch are refused).
        config = Path(work) / "glamsterdam-at-genesis.yaml"
        config.write_text((ROOT / "examples" / "glamsterdam.yaml").read_text()
                          .replace("bpo2_fork_epoch: 1\n", "")
                          .replace("gloas_fork_epoch: 2\n", "gloas_fork_epoch: 0\n"))
        paths = generate_all(bin_dir, config, work)
        if paths is None:
            return 0
        documents = {p: json.loads((Path(work) / p).read_text()) for p in paths}
        for path, doc in documents.items():
            accounts = doc["accounts" if path == "chainspec.json" else "alloc"]
            wanted = {address: {"balance": "0", "nonce": "1",
                                "code": (CONTRACTS / name).read_text().strip()}
                      for address, name in AMSTERDAM_ACCOUNTS.items()}
            check("amsterdam/accounts/" + path,
                  list(accounts)[-3:] == list(wanted)
                  and all(accounts[a] == wanted[a] for a in wanted), repr(list(accounts)[-4:]))
        result = hash_files(bin_dir, paths, cwd=work)
        lines = result.stdout.decode().splitlines()
        blocks = {line.split(" block ")[1].split()[0] for line in lines[0:6:2]}
        state_root = bytes.fromhex(lines[0].split(" state ")[1].split()[0][2:])
        expected = geth_block_hash(documents["genesis.json"], state_root)
        check("amsterdam/header by Geth's rule", result.returncode == 0 and blocks == {expected}
              and lines[-1] == "same chain", "expected %s, stdout %r" % (expected, result.stdout))

        # What clients refuse: a BPO fork after Amsterdam (Geth's fork order), and Amsterdam at
        # genesis without EIP-8282's contracts (every block invalid).
        doc = json.loads(json.dumps(documents["genesis.json"]))
        doc["config"]["amsterdamTime"] = 1767225000
        doc["config"]["bpo1Time"] = 1767226000
        write(work, "order.json", doc)
        expect_failure("amsterdam/fork order", hash_files(bin_dir, ["order.json"], cwd=work),
                       "order.json: config.amsterdamTime: amsterdam at 1767225000 would come before "
                       "bpo1 at 1767226000 (order.json: config.bpo1Time): the execution clients "
                       "require fork times in the order shanghai, cancun, prague, osaka, bpo1 to "
                       "bpo5, amsterdam, equal times allowed")
        for path in paths:
            doc = json.loads(json.dumps(documents[path]))
            address = "0x000064D678505ad48F8cCb093BC65613800E8282"
            del doc["accounts" if path == "chainspec.json" else "alloc"][address]
            write(work, "missing.json", doc)
            expect_failure("amsterdam/no builder contract/" + path,
                           hash_files(bin_dir, ["missing.json"], cwd=work),
                           "missing.json: Amsterdam is active at genesis, but there is no code at "
                           "%s (EIP-8282 builder exit requests): clients reject every block "
                           "without it" % address)
        # Amsterdam later: the contracts can still come by transaction, so a note, exit 0.
        doc = json.loads(json.dumps(documents["genesis.json"]))
        doc["config"]["amsterdamTime"] = 1767300000
        del doc["alloc"]["0x0000bFF46984e3725691FA540a8C7589300D8282"]
        write(work, "later.json", doc)
        result = hash_files(bin_dir, ["later.json"], cwd=work)
        check("amsterdam/later, a note", result.returncode == 0 and result.stdout.decode()
              .splitlines()[1].endswith("; note: no code yet at 0x0000bFF46984e3725691FA540a8C75"
                                        "89300D8282 (EIP-8282 builder deposit requests), which "
                                        "Amsterdam needs from 1767300000"), repr(result.stdout))
    return 0


def compare(bin_dir):
    with tempfile.TemporaryDirectory() as work:
        names = [write(work, n, d) for n, d in zip(("a.json", "b.json", "c.json"), SPELLINGS)]
        result = hash_files(bin_dir, names, cwd=work)
        lines = result.stdout.decode().splitlines()
        check("compare/spellings", result.returncode == 0 and len(lines) == 7
              and len({line.split(" block ")[1] for line in lines[0:6:2]}) == 1
              and len(set(lines[1:6:2])) == 1
              and lines[0].endswith("(1 account)") and lines[6] == "same chain",
              "exit %d, stdout %r, stderr %r" % (result.returncode, result.stdout, result.stderr))

        # Differences, each in one of three files of the worked example.
        golden = GOLDEN / "worked_example"
        originals = {name: json.loads((golden / program).read_text()) for name, program in
                     zip(FILES, ("windrel.out", "quarnel.out", "ovalith.out"))}
        placeholder = "0x0000000000000000000000000000000000000007"
        deposit = "0x4242424242424242424242424242424242424242"
        slot = "0x" + "0" * 62 + "22"

        def set_balance(doc):
            doc["alloc"][placeholder]["balance"] = "2"

        def drop_account(doc):
            del doc["accounts"][placeholder]

        def set_storage(doc):
            doc["alloc"][deposit]["storage"][slot] = "0x05"

        def set_timestamp(doc):
            doc["genesis"]["timestamp"] = "0x6553f101"

        def drop_cancun(doc):
            del doc["config"]["cancunTime"]

        cases = [
            ("balance", "besu_genesis.json", set_balance,
             "account %s balance is 0x2, not 0x1" % placeholder),
            ("missing account", "chainspec.json", drop_account,
             "account %s is missing" % placeholder),
            ("storage", "besu_genesis.json", set_storage,
             "account %s storage slot %s is 0x5, not "
             "0xf5a5fd42d16a20302798ef6ed309979b43003d2320d9f0e8ea9831a92759fb4b" % (deposit, slot)),
            ("header field", "chainspec.json", set_timestamp,
             "header field timestamp is 0x6553f101, not 0x6553f100"),
            ("fork", "besu_genesis.json", drop_cancun,
             "header field blobGasUsed is absent (Cancun is not active at the genesis "
             "timestamp), not 0x0"),
        ]
        for name, changed, change, difference in cases:
            documents = json.loads(json.dumps(originals))
            change(documents[changed])
            paths = [write(work, n, d) for n, d in documents.items()]
            result = hash_files(bin_dir, paths, cwd=work)
            lines = result.stdout.decode().splitlines()
            if len(lines) != 6 or "same chain" in lines:
                check("compare/" + name, False, "stdout %r" % result.stdout)
                continue
            expect_failure("compare/" + name, result,
                           "%s differs from genesis.json: %s" % (changed, difference),
                           stdout=result.stdout)
    return 0


BASE = {"config": {}, "alloc": {}, "difficulty": "0x1", "gasLimit": "0x1388"}
ADDRESS = "0x00000000000000000000000000000000000000aa"


def with_members(**members):
    document = json.loads(json.dumps(BASE))
    document.update(members)
    return document


def with_account(entry, address=ADDRESS):
    return with_members(alloc={address: entry})


FAILURES = [
    ("not an object", "[1, 2]", "bad.json: must hold a JSON object, not an array"),
    ("no known shape", {"config": {}, "accounts": {}},
     "bad.json: is no genesis file: a chainspec has engine, params and accounts, a Geth or "
     "Besu genesis config and alloc"),
    ("both shapes", with_members(engine={}, params={}, accounts={}),
     "bad.json: has both a chainspec's engine, params and accounts and a genesis's config and "
     "alloc: which format it is cannot be told"),
    ("not JSON", '{"config": {},\n  "alloc": }', "bad.json:2:"),
    ("bad hex balance", with_account({"balance": "0x12g4"}),
     'bad.json: alloc.%s.balance: must be a number, not "0x12g4"' % ADDRESS),
    ("negative balance", with_account({"balance": -1}),
     "bad.json: alloc.%s.balance: must be a number that is not negative, not -1" % ADDRESS),
    ("balance beyond 256 bits", with_account({"balance": "0x1" + "0" * 64}),
     "bad.json: alloc.%s.balance: must fit in 256 bits, not 0x1%s" % (ADDRESS, "0" * 64)),
    ("nonce beyond 64 bits", with_account({"nonce": "0x1" + "0" * 16}),
     "bad.json: alloc.%s.nonce: must fit in 64 bits, not 0x10000000000000000" % ADDRESS),
    ("code not hex", with_account({"code": "0x60z0"}),
     'bad.json: alloc.%s.code: must be hex text, not "0x60z0"' % ADDRESS),
    ("storage value beyond 32 bytes", with_account({"storage": {"0x01": "0x1" + "0" * 64}}),
     'bad.json: alloc.%s.storage.0x01: must be hex of at most 32 bytes, not "0x1%s"...'
     % (ADDRESS, "0" * 37)),
    ("storage slot twice", with_account({"storage": {"0x01": "0x01", "0x0001": "0x02"}}),
     "bad.json: alloc.%s.storage: slot 0x%s01 is written twice, as 0x01 and 0x0001"
     % (ADDRESS, "0" * 62)),
    ("balance a float", with_account({"balance": 1.5}),
     "bad.json: alloc.%s.balance: must be a string, not a floating-point number" % ADDRESS),
    ("control characters quoted", with_account({"balance": "1\n\u00e9\u0001"}),
     'bad.json: alloc.%s.balance: must be a number, not "1\\n\u00e9\\x01"' % ADDRESS),
    ("BPO time without its entry", with_members(config={"cancunTime": 0, "bpo1Time": 5}),
     "bad.json: config.bpo1Time: is set, but blobSchedule has no bpo1 entry: clients refuse a "
     "BPO fork without its parameters"),
    ("a fork's keys at two times", {"engine": {}, "accounts": {},
                                    "genesis": {"difficulty": "0x1", "gasLimit": "0x1"},
                                    "params": {"eip4895TransitionTimestamp": "0x5",
                                               "eip3651TransitionTimestamp": "0x5",
                                               "eip3855TransitionTimestamp": "0x6",
                                               "eip3860TransitionTimestamp": "0x5"}},
     "bad.json: params: the shanghai keys are not at one time: eip4895TransitionTimestamp at 5, "
     "eip3855TransitionTimestamp at 6"),
    ("short address", with_account({}, address="0xaa"),
     "bad.json: alloc.0xaa: an account key must be 40 hex digits, with or without 0x"),
    ("address twice", with_members(alloc={ADDRESS.upper().replace("0X", "0x"): {},
                                          ADDRESS[2:]: {}}),
     "bad.json: alloc: account %s is written twice, as %s and %s: clients would keep only one "
     "of them" % (ADDRESS, ADDRESS.upper().replace("0X", "0x"), ADDRESS[2:])),
    ("account not an object", with_account("1000"),
     'bad.json: alloc.%s: must be an object, not "1000"' % ADDRESS),
    ("no difficulty", {"config": {}, "alloc": {}, "gasLimit": "0x1"},
     "bad.json: has no difficulty (clients fill in a missing one differently)"),
    ("key twice in another case", with_members(mixHash="0x0", mixhash="0x0"),
     "bad.json: holds both mixHash and mixhash, which clients read as one key"),
    ("bad fork key", with_members(config={"cancunTime": True}),
     "bad.json: config.cancunTime: must be 0x hex text, decimal text or an integer, "
     "not a boolean"),
    ("chainspec without genesis", {"engine": {}, "params": {}, "accounts": {}},
     "bad.json: a chainspec needs a genesis object, the header's values"),
]


# Values that Geth and Besu read differently, each from the clients' own readers.
READINGS = [
    ("nonce", with_account({"nonce": "10"}), "account %s" % ADDRESS, 'nonce "10"', "10", "16"),
    ("integer nonce", with_account({"nonce": 10}), "account %s" % ADDRESS, "nonce 10", "10",
     "16"),
    ("balance 0X", with_account({"balance": "0X10"}), "account %s" % ADDRESS, 'balance "0X10"',
     "16", "unreadable"),
    ("odd storage slot", with_account({"storage": {"0x1": "0x01"}}), "account %s" % ADDRESS,
     'storage slot "0x1"', "unreadable", "0x1"),
    ("code without 0x", with_account({"code": "6000"}), "account %s" % ADDRESS, 'code "6000"',
     "unreadable", "2 bytes"),
    ("timestamp with a leading zero", with_members(timestamp="010"), "the header",
     'timestamp "010"', "10", "8"),
    ("header nonce", with_members(nonce="66"), "the header", 'nonce "66"', "66", "102"),
    ("difficulty", with_members(difficulty="10"), "the header", 'difficulty "10"', "10", "16"),
]
FAILURES += [("reading/" + name, document,
              "bad.json: Geth and Besu read %s differently: %s is %s for Geth, %s for Besu"
              % (subject, value, geth, besu))
             for name, document, subject, value, geth, besu in READINGS]


def failing(bin_dir):
    with tempfile.TemporaryDirectory() as work:
        write(work, "good.json", BASE)
        for name, document, line in FAILURES:
            write(work, "bad.json", document)
            result = hash_files(bin_dir, ["good.json", "bad.json"], cwd=work)
            if line.endswith(":"):
                expect_failure_containing("failures/" + name, result, line)
            else:
                expect_failure("failures/" + name, result, line)
        expect_failure_containing("failures/no such file",
                                  hash_files(bin_dir, ["good.json", "absent.json"], cwd=work),
                                  "absent.json: cannot open: No such file or directory")
        expect_failure("failures/no file named", hash_files(bin_dir, [], cwd=work),
                       "no genesis file named (usage: vardel-hash FILE...)")
        # Sparse, so refused by its size before a byte is read (a pipe or a device is counted
        # while it is read, up to the same limit).
        with open(os.path.join(work, "huge.json"), "wb") as huge:
            huge.truncate((4 << 30) + 1)
        expect_failure_containing("failures/larger than 4 GiB",
                                  hash_files(bin_dir, ["good.json", "huge.json"], cwd=work),
                                  "huge.json: cannot read: larger than 4 GiB")
        # A bad byte is refused as soon as it is read, before the rest of a large file is:
        # a gigabyte of hole holds no more memory than a small file.
        for name, start, column in (("NUL byte", b"", 1), ("invalid UTF-8", b'{"a": "\xff', 8)):
            with open(os.path.join(work, "sparse.json"), "wb") as sparse:
                sparse.write(start)
                sparse.truncate(1 << 30)
            result, peak = run_measured([str(bin_dir / "vardel-hash"), "sparse.json"], cwd=work)
            label = "failures/%s before a gigabyte" % name
            expect_failure(label, result, "sparse.json:1:%d: %s" % (column, name))
            check(label + " reads no more", peak <= 64 << 20, "peak %d MiB" % (peak >> 20))
    return 0


def streams(bin_dir):
    with tempfile.TemporaryDirectory() as work:
        write(work, "good.json", BASE)
        # Standard output a pipe whose reading end is already closed, as in `vardel-hash F |
        # head -c0`; SIGPIPE has its default action in the child, as under a shell.
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = hash_files(bin_dir, ["good.json"], cwd=work, stdout=write_end)
        finally:
            os.close(write_end)
        err = result.stderr.decode()
        check("streams/closed pipe", result.returncode == 1
              and err == "vardel-hash: cannot write standard output: Broken pipe\n",
              "exit %d, stderr %r" % (result.returncode, err))
        if os.path.exists("/dev/full"):
            with open("/dev/full", "wb") as full:
                result = hash_files(bin_dir, ["good.json"], cwd=work, stdout=full)
            err = result.stderr.decode()
            check("streams/full disk", result.returncode == 1
                  and err == "vardel-hash: cannot write standard output: No space left on device\n",
                  "exit %d, stderr %r" % (result.returncode, err))
        expect_failure("streams/one-line diagnostic",
                       hash_files(bin_dir, ["two\nlines\r.json"], cwd=work),
                       "two lines .json: cannot open: No such file or directory")
        expect_failure("streams/escape sequences in a path",
                       hash_files(bin_dir, ["\x1b[31mred\x1b]0;title\x07.json"], cwd=work),
                       "\\x1b[31mred\\x1b]0;title\\x07.json: cannot open: No such file or "
                       "directory")
    return 0


def main():
    bin_dir = Path(sys.argv[1])
    group = sys.argv[2]
    if group == "published":
        status = published(bin_dir, Path(sys.argv[3]))
    else:
        status = {"generated": generated, "compare": compare, "fusaka": fusaka,
                  "amsterdam": amsterdam, "failures": failing, "streams": streams}[group](bin_dir)
    if failures:
        print("%d failed" % len(failures))
        return 1
    return status


if __name__ == "__main__":
    sys.exit(main())
