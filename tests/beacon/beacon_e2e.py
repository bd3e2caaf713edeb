#!/usr/bin/env python3
"""End-to-end runs of vardel-beacon.

  beacon_e2e.py BIN_DIR CONFIG

CONFIG is a good configuration (tests/lodestar/cases/). A run writes DIR/config.yaml and
DIR/genesis.ssz, prints nothing and exits 0, and a second run writes the same bytes. Each bad
input fails with status 1, one line on standard error that names the key, nothing on standard
output, no word of a mnemonic in the message, and no file written: DIR is not created, and files
already in DIR stay as they were.
"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

BIN_DIR, CONFIG = Path(sys.argv[1]), Path(sys.argv[2])
PROGRAM = BIN_DIR / "vardel-beacon"
BASE = CONFIG.read_text()
PHRASES = re.findall(r'mnemonic: "([^"]+)"', BASE)
SECRET_WORDS = {w for phrase in PHRASES for w in phrase.split() if len(w) >= 4}

failures = 0


def check(name, ok, detail=""):
    global failures
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": " + detail))
    failures += 0 if ok else 1


def edited(text, key, line):
    """`text` with the line of `key` replaced by `line` (removed when empty), or `line` added."""
    lines = text.splitlines()
    for i, current in enumerate(lines):
        if current.startswith(key + ":"):
            lines[i:i + 1] = [line] if line else []
            return "\n".join(lines) + "\n"
    return text + line + "\n"


def run(args):
    return subprocess.run([str(PROGRAM), *args], capture_output=True)


with tempfile.TemporaryDirectory() as temp:
    temp = Path(temp)
    out = temp / "new" / "folder"
    result = run([str(CONFIG), str(out)])
    written = sorted(p.name for p in out.iterdir()) if out.is_dir() else []
    check("a run writes config.yaml and genesis.ssz, prints nothing, exits 0",
          result.returncode == 0 and result.stdout == b"" and result.stderr == b""
          and written == ["config.yaml", "genesis.ssz"], f"{result} {written}")
    again = temp / "again"
    run([str(CONFIG), str(again)])
    check("a second run writes the same bytes",
          all((out / f).read_bytes() == (again / f).read_bytes()
              for f in ("config.yaml", "genesis.ssz")))

    usage = run([str(CONFIG)])
    check("one argument is a usage error",
          usage.returncode == 1 and usage.stdout == b""
          and usage.stderr == b"vardel-beacon: usage: vardel-beacon CONFIG DIR\n", str(usage))

    CASES = [
        ("genesis_fork_version", 'genesis_fork_version: "0x1000"', "genesis_fork_version: a fork version is four bytes"),
        ("withdrawal_address", 'withdrawal_address: "0x8943"\nwithdrawal_type: 0x02',
         "withdrawal_address: must be an address in quotes, 0x and 40 hex digits, not \"0x8943\""),
        ("withdrawal_type", "withdrawal_type: 3", "withdrawal_type: must be 0x00, 0x01 or 0x02, not 3"),
        ("number_of_validators", "number_of_validators: 0", "number_of_validators: must be between 1 and 4194304, not 0"),
        ("number_of_validators", "number_of_validators: 4194305", "must be between 1 and 4194304"),
        ("number_of_validators", "", "missing key number_of_validators"),
        ("mnemonic", 'mnemonic: "test test test test test test test test test test junk test"',
         "mnemonic: not a valid BIP-39 mnemonic: its checksum does not match"),
        ("validator_mnemonic", "validator_mnemonic: [test, junk]",
         "validator_mnemonic: must be text, not a sequence"),
        ("mnemonic", "mnemonic: [test, junk]", "mnemonic: must be a string, a BIP-39 mnemonic, not a sequence"),
        ("validator_mnemonic", 'validator_mnemonic: "legal winner thank year wave sausage worth useful legal winner thank"',
         "validator_mnemonic: not a valid BIP-39 mnemonic: it has 11 words"),
    ]
    kept = temp / "kept"
    kept.mkdir()
    (kept / "config.yaml").write_text("old\n")
    for key, line, message in CASES:
        bad = temp / "bad.yaml"
        text = BASE
        for edit in line.split("\n") if line else [""]:
            text = edited(text, edit.split(":")[0] if edit else key, edit)
        bad.write_text(text)
        missing = temp / "missing"
        for target in (missing, kept):
            result = run([str(bad), str(target)])
            stderr = result.stderr.decode()
            phrase = line.split('"')[1].split() if "mnemonic" in key and '"' in line else []
            shown = [w for w in SECRET_WORDS | set(phrase)
                     if len(w) >= 4 and w in stderr and w not in ("test", "junk")]
            check(f"{line.replace(chr(10), ', ') or 'no ' + key} -> {target.name}",
                  result.returncode == 1 and result.stdout == b"" and stderr.count("\n") == 1
                  and message in stderr and not shown and not missing.exists()
                  and sorted(p.name for p in kept.iterdir()) == ["config.yaml"]
                  and (kept / "config.yaml").read_text() == "old\n",
                  f"status {result.returncode}, stderr {stderr!r}, secret words shown {shown}")

    blocked = temp / "a-file"
    blocked.write_text("")
    result = run([str(CONFIG), str(blocked / "sub")])
    check("a folder that cannot be made fails naming it",
          result.returncode == 1 and str(blocked / "sub") in result.stderr.decode(), str(result))

print(f"{failures} failed")
sys.exit(1 if failures else 0)
