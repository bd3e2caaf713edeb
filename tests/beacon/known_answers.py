#!/usr/bin/env python3
"""Known answers of vardel-beacon: the SHA-256 of genesis.ssz and config.yaml for five
configurations, recorded from outputs that the Lodestar judge (tests/lodestar, scripts/ci/lodestar)
found equal to its own genesis state and read as configured. A change to the SSZ declarations,
the genesis state, the execution header or config.yaml fails here in seconds.

  known_answers.py BIN_DIR CASES_DIR
"""
import hashlib
import subprocess
import sys
import tempfile
from pathlib import Path

BIN_DIR, CASES = Path(sys.argv[1]), Path(sys.argv[2])

# case: (genesis.ssz, config.yaml)
KNOWN = {
    # Fulu at genesis, minimal preset, compounding credentials, blob maxima 8 and 12.
    "fulu-minimal-genesis": (
        "c639f690345841a5400509ad9c4ffcbab609f68280ba824c7aabed604d6127ad",
        "763180b5fb1f724a2ea104bd986af20ef8ca5fadd3b5cf8d1e242be852e0eb7c"),
    # Electra at genesis, mainnet preset, Fulu and two BPO forks later.
    "electra-mainnet-bpo": (
        "1f18a923bd9ea54f4174d60a48681819cfab595dd3dae863ed37c967cc3cbd4b",
        "adbf1ff34628ffbefd1c139719e99f65dde1b7315878e005f8c4fcb15d3b3bb6"),
    # Gloas at genesis, minimal preset, BLS withdrawal credentials (0x00), no BPO fork.
    "gloas-minimal-bls": (
        "34f9647d5fd96ee63ff6c85fc78c8dd0436ed6385d695bb85d5c833d6639a252",
        "241e042d3f63d37ded2b9b9e19bdebb2d314e95450e439c44f436be9299c3f77"),
    # Gloas and a BPO fork at genesis, minimal preset, compounding credentials.
    "gloas-minimal-compounding": (
        "0f1edec22e779a844216b9c597eb317bda002543df8303fe8eebbedb056ce079",
        "87e902c851fc5f23f0c776d37965bb66f999233fc95b1ddc911b4a9379538a61"),
    # Capella at genesis, minimal preset, BLS withdrawal credentials (0x00).
    "capella-minimal-bls": (
        "720da8c8d4fe80373dacf9c964ea40a1e3e928735873a8e4e987f25b0de77c2c",
        "2ff6d5cf65ba0e05012f963f6f888aa3d1ccc68e281d73d7222d0e562367c508"),
}

failures = 0
for case, (genesis_sha, config_sha) in KNOWN.items():
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp) / "out"
        run = subprocess.run([BIN_DIR / "vardel-beacon", CASES / f"{case}.yaml", out],
                             capture_output=True, text=True)
        if run.returncode != 0:
            print(f"FAIL {case}: exit {run.returncode}: {run.stderr.strip()}")
            failures += 1
            continue
        for name, wanted in (("genesis.ssz", genesis_sha), ("config.yaml", config_sha)):
            got = hashlib.sha256((out / name).read_bytes()).hexdigest()
            ok = got == wanted
            print(("ok   " if ok else "FAIL ") + f"{case}: {name}" +
                  ("" if ok else f": sha256 {got}, not {wanted}"))
            failures += 0 if ok else 1
sys.exit(1 if failures else 0)
