#!/usr/bin/env python3
"""End-to-end runs of vardel-hash.

Each group checks the exit status, standard output byte for byte where it is known, and that a
run that fails prints nothing on standard output and exactly one line on standard error.

  run_hash.py BIN_DIR published DIR   the nine published files of DIR (exit 77 when absent)
  run_hash.py BIN_DIR generated       windrel, quarnel and ovalith output of one configuration
  run_hash.py BIN_DIR compare         files that agree in spelling only, and files that differ
  run_hash.py BIN_DIR failures        the table of bad inputs
  run_hash.py BIN_DIR streams         a closed pipe and a full disk on standard output
"""
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
GOLDEN = ROOT / "tests" / "e2e" / "golden"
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


def summary(path, fmt, block, state, count):
    return "%s: %s block %s state %s (%d accounts)\n" % (path, fmt, block, state, count)


# Genesis block hash, state root and account count of each network.
NETWORKS = {
    "mainnet": ("0xd4e56740f876aef8c010b86a40d5f56745a118d0906a34e69aec8c0db1cb8fa3",
                "0xd7f8974fb5ac78d9ac099b9ad5018bedc2ce0a72dad1827a1709da30580f0544", 8893),
    "sepolia": ("0x25a5cc106eea7138acab33231d7160d69cb777ee0c2c553fcddf5138993e6dd9",
                "0x5eb6e371a698b8d68f665192350ffcecbbbf322916f4b51bd79bb6887da3f494", 15),
    "holesky": ("0xb5f7f912443c940f21fd611f12828d75b534364ed9e95ca4e307729a4661bde4",
                "0x69d8c9d72f6fa4ad42d4702b433707212f90db395eb54dc20bc85de253788783", 317),
}


def published(bin_dir, folder):
    if not folder.is_dir():
        print("SKIP: %s is absent" % folder)
        return SKIP
    for network, (block, state, count) in NETWORKS.items():
        paths = ["%s/%s" % (network, name) for name in FILES]
        expected = "".join(summary(p, "chainspec" if p.endswith("chainspec.json") else "geth",
                                   block, state, count) for p in paths) + "same chain\n"
        expect_output("published/" + network, hash_files(bin_dir, paths, cwd=folder), expected)
    return 0


# Block hash and state root of each configuration's genesis, as EthereumJS computes them (for
# forks_at_genesis with its zero-valued slot left out: EthereumJS stores zero-valued slots, which
# Geth leaves out; for full_schedule with its storage key 0x00 written in 32 bytes: EthereumJS
# hashes short keys unpadded, which Geth pads).
GENERATED = {
    GOLDEN / "worked_example" / "config.yaml":
        ("0x3cec5596f59a87bb0d2ef68ee41bd4f037541647ce6b6a12fa36e6e7eaae4a68",
         "0xa56e555d271e8cf2b9601828bd5d93a099aae1c1bee32c0308894072045e1787", 261),
    GOLDEN / "full_schedule" / "config.yaml":
        ("0x13ecdee9ac737eaf2392a8fd6dcdcb491125d3cd39e1ab905ea25d8d077b90bb",
         "0x57aa6d50be39590f1019d723a02ff568b63669915060b378864f5948e4aecbf1", 265),
    HERE / "forks_at_genesis.yaml":
        ("0x2b398ca8862f258240b1f9681bc35b85ef5364eec804d5c83d5d10df16e4f461",
         "0xc86683aa6dbc91e96d34c389ca17443b5a3adb4e3b8b63d54e73c09355283010", 263),
    # The bundled example changes with the project's defaults: only agreement is checked.
    ROOT / "config" / "el" / "genesis-config.yaml": None,
}


def generated(bin_dir):
    with tempfile.TemporaryDirectory() as work:
        for config, known in GENERATED.items():
            name = "generated/" + config.parent.name + "/" + config.name
            paths = []
            for program, output in zip(("windrel", "quarnel", "ovalith"), FILES):
                path = Path(work) / output
                with open(path, "wb") as out:
                    run = subprocess.run([str(bin_dir / program), str(config)], stdout=out,
                                         stderr=subprocess.PIPE)
                if run.returncode != 0:
                    check(name, False, "%s failed: %r" % (program, run.stderr))
                    break
                paths.append(output)
            else:
                result = hash_files(bin_dir, paths, cwd=work)
                if known is None:
                    lines = result.stdout.decode().splitlines()
                    check(name, result.returncode == 0 and lines[-1:] == ["same chain"],
                          "exit %d, stdout %r" % (result.returncode, result.stdout))
                    continue
                block, state, count = known
                expected = "".join(summary(p, "chainspec" if p == "chainspec.json" else "geth",
                                           block, state, count) for p in paths) + "same chain\n"
                expect_output(name, result, expected)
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
         "balance": "100", "nonce": "0x1", "code": "6000",
         "storage": {"0x0000000000000000000000000000000000000000000000000000000000000001":
                     "0x000000000000000000000000000000000000000000000000000000000000000a"}}},
     "baseFeePerGas": "0x3B9ACA00", "difficulty": 1, "gasLimit": "30000000",
     "timestamp": "5", "nonce": "66", "mixhash": "0x00", "extraData": "0xABCD"},
    {"name": "spelling", "engine": {"Ethash": {}},
     "params": {"eip1559Transition": "0x0", "eip4895TransitionTimestamp": "0x5"},
     "genesis": {"seal": {"ethereum": {"nonce": "0x0000000000000042", "mixHash": "0x00"}},
                 "difficulty": "0x01", "author": "0x0000000000000000000000000000000000000000",
                 "timestamp": 5, "extraData": "0xabcd", "gasLimit": 30000000},
     "accounts": {"0x0000000000000000000000000000000000000001": {"builtin": {"name": "ecrecover"}},
                  "0x00000000000000000000000000000000000000aa": {
                      "balance": 100, "nonce": "1", "code": "0x6000",
                      "storage": {"0x1": "0xa"}}}},
]


def compare(bin_dir):
    with tempfile.TemporaryDirectory() as work:
        names = [write(work, n, d) for n, d in zip(("a.json", "b.json", "c.json"), SPELLINGS)]
        result = hash_files(bin_dir, names, cwd=work)
        lines = result.stdout.decode().splitlines()
        check("compare/spellings", result.returncode == 0 and len(lines) == 4
              and len({line.split(" block ")[1] for line in lines[:3]}) == 1
              and lines[0].endswith("(1 account)") and lines[3] == "same chain",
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
            if len(lines) != 3 or "same chain" in lines:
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
     'bad.json: alloc.%s.balance: must be 0x hex text, decimal text or an integer, '
     'not "0x12g4"' % ADDRESS),
    ("negative balance", with_account({"balance": -1}),
     "bad.json: alloc.%s.balance: must not be negative" % ADDRESS),
    ("balance beyond 256 bits", with_account({"balance": "0x1" + "0" * 64}),
     "bad.json: alloc.%s.balance: must fit in 256 bits, not 0x1%s" % (ADDRESS, "0" * 64)),
    ("nonce beyond 64 bits", with_account({"nonce": 2**64}),
     "bad.json: alloc.%s.nonce: must fit in 64 bits, not 0x10000000000000000" % ADDRESS),
    ("odd code", with_account({"code": "0x600"}),
     "bad.json: alloc.%s.code: has an odd number of hex digits" % ADDRESS),
    ("storage value beyond 32 bytes", with_account({"storage": {"0x1": "0x1" + "0" * 64}}),
     "bad.json: alloc.%s.storage.0x1: must be at most 32 bytes, not 65 hex digits" % ADDRESS),
    ("storage slot twice", with_account({"storage": {"0x1": "0x1", "0x01": "0x2"}}),
     "bad.json: alloc.%s.storage: slot 0x%s01 is written twice, as 0x1 and 0x01"
     % (ADDRESS, "0" * 62)),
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
    return 0


def main():
    bin_dir = Path(sys.argv[1])
    group = sys.argv[2]
    if group == "published":
        status = published(bin_dir, Path(sys.argv[3]))
    else:
        status = {"generated": generated, "compare": compare, "failures": failing,
                  "streams": streams}[group](bin_dir)
    if failures:
        print("%d failed" % len(failures))
        return 1
    return status


if __name__ == "__main__":
    sys.exit(main())
