#!/usr/bin/env python3
"""Writes a large genesis-like JSON file for the rewrite benchmark.

Thousands of accounts with code and storage maps, big integers (balances of tens of digits, a
terminal total difficulty beyond 64 bits), floating-point numbers and some non-ASCII strings,
laid out as published genesis files are (two-space indentation). The same seed gives the same
bytes.

The "accounts" shape is a state-heavy devnet allocation instead: 100,000 accounts with a balance
and a nonce, every tenth also with code and storage, four-space indentation; the code is as long
as it takes to reach the size.

Usage: make_genesis.py OUTPUT [SIZE_MB] [accounts]
"""
import json
import random
import sys

NAMES = ["Zürich", "Málaga", "Łódź", "Århus", "São Paulo", "Köln", "東京", "Kraków ☃", "🚀 launch"]


def account(rng):
    entry = {"balance": str(rng.getrandbits(rng.choice((64, 96, 128))))}
    if rng.random() < 0.7:
        entry["nonce"] = hex(rng.randrange(1, 1 << 20))
    if rng.random() < 0.8:
        entry["code"] = "0x" + rng.randbytes(rng.randrange(200, 12000)).hex()
        entry["storage"] = {
            "0x" + rng.randbytes(32).hex(): "0x" + rng.randbytes(rng.choice((1, 8, 20, 32))).hex()
            for _ in range(rng.randrange(0, 60))
        }
    if rng.random() < 0.3:
        entry["meta"] = {
            "label": rng.choice(NAMES) + " #" + str(rng.randrange(10000)),
            "weight": rng.random(),
            "ratio": rng.choice((1e-7, 2.5e20, 0.1, 100.0, 1.5e16)) * rng.random(),
            "shares": rng.getrandbits(200),
            "flags": [rng.random() < 0.5, None, rng.randrange(-1000, 1000)],
        }
    return entry


def genesis(rng, size):
    alloc = {}
    document = {
        "config": {
            "chainId": 1,
            "homesteadBlock": 0,
            "terminalTotalDifficulty": 58750000000000000000000,
            "shanghaiTime": 1681338455,
            "blobSchedule": {"cancun": {"target": 3, "max": 6, "baseFeeUpdateFraction": 3338477}},
        },
        "nonce": "0x42",
        "timestamp": "0x0",
        "extraData": "0x" + rng.randbytes(32).hex(),
        "gasLimit": "0x1c9c380",
        "difficulty": "0x1",
        "alloc": alloc,
        "number": "0x0",
        "baseFeePerGas": 1000000000,
    }
    written = 0
    while written < size:
        address = rng.randbytes(20).hex()
        entry = account(rng)
        alloc[address] = entry
        written += len(json.dumps(entry, indent=2, ensure_ascii=False).encode()) + 60
    return document


ACCOUNTS = 100_000
STORAGE_SLOTS = 20


def listed_accounts(rng, size):
    # Each account without code takes about 156 bytes, each slot about as much: the code of every
    # tenth account fills the rest.
    with_code = ACCOUNTS // 10
    rest = size - ACCOUNTS * 156 - with_code * STORAGE_SLOTS * 156
    code_bytes = max(rest // with_code // 2, 1)
    document = genesis(rng, 0)
    alloc = document["alloc"]
    for i in range(ACCOUNTS):
        entry = {"balance": hex(rng.getrandbits(96)), "nonce": hex(rng.randrange(1, 1 << 16))}
        if i % 10 == 0:
            entry["code"] = "0x" + rng.randbytes(code_bytes).hex()
            entry["storage"] = {
                "0x" + rng.randbytes(32).hex(): "0x" + rng.randbytes(32).hex()
                for _ in range(STORAGE_SLOTS)
            }
        alloc["0x" + rng.randbytes(20).hex()] = entry
    return document


def main():
    output = sys.argv[1]
    size = int(float(sys.argv[2]) * 1e6) if len(sys.argv) > 2 else 100_000_000
    accounts = len(sys.argv) > 3 and sys.argv[3] == "accounts"
    rng = random.Random(20240601)
    document = listed_accounts(rng, size) if accounts else genesis(rng, size)
    with open(output, "w", encoding="utf-8") as out:
        json.dump(document, out, indent=4 if accounts else 2, ensure_ascii=False)
        out.write("\n")


if __name__ == "__main__":
    main()
