#!/usr/bin/env python3
"""vardel-beacon's validator set whatever runs it.

  validator_set_e2e.py BIN_DIR CONFIG

CONFIG is a good configuration (tests/lodestar/cases/), run with 200 validators: 25 of the
pieces that the threads take in turn. The run confined to one CPU, to two and to every CPU the
test may use, each on the best build of blst that the CPU runs and on the portable one
(VARDEL_BLST_PORTABLE=1), writes the same config.yaml and genesis.ssz.
"""
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

BIN_DIR, CONFIG = Path(sys.argv[1]), Path(sys.argv[2])
PROGRAM = BIN_DIR / "vardel-beacon"
TEXT = re.sub(r"(?m)^number_of_validators: .*$", "number_of_validators: 200",
              CONFIG.read_text())
ALLOWED = sorted(os.sched_getaffinity(0))
CPU_SETS = {"one CPU": ALLOWED[:1], "two CPUs": ALLOWED[:2], "every allowed CPU": ALLOWED}


def outputs(folder, cpus, portable):
    env = {k: v for k, v in os.environ.items() if k != "VARDEL_BLST_PORTABLE"}
    if portable:
        env["VARDEL_BLST_PORTABLE"] = "1"
    result = subprocess.run([str(PROGRAM), str(config), str(folder)], capture_output=True,
                            env=env, preexec_fn=lambda: os.sched_setaffinity(0, cpus))
    if result.returncode != 0:
        sys.exit(f"FAIL {result}")
    return {name: (folder / name).read_bytes() for name in ("config.yaml", "genesis.ssz")}


failures = 0
with tempfile.TemporaryDirectory() as temp:
    temp = Path(temp)
    config = temp / "validators.yaml"
    config.write_text(TEXT)
    expected = None
    for portable in (False, True):
        for label, cpus in CPU_SETS.items():
            name = f"{label}, {'portable' if portable else 'best'} blst"
            got = outputs(temp / name.replace(" ", "-").replace(",", ""), cpus, portable)
            expected = expected or got
            same = got == expected
            print(("ok   " if same else "FAIL ") + name + ": the same bytes as on one CPU")
            failures += 0 if same else 1
sys.exit(1 if failures else 0)
