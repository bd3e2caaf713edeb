#!/usr/bin/env python3
"""Inputs for bench/fillwick/run.sh, written to the current folder.

  make_inputs.py vars                      vars.env and vars.sh: 50 variables, values of 1 to 66
                                           characters that trimming leaves alone
  make_inputs.py lines <bytes> <output>    template lines of 40 to 200 characters, a third of
                                           them with 1 to 4 ${NAME} or $NAME references
  make_inputs.py dense <bytes> <output>    one line with a reference every 34 bytes on average,
                                           ${NAME} and $NAME mixed

Every bare name is followed by a character that is not a letter, digit or underscore, so that
GNU envsubst, whose names also take lower-case letters, reads the same references. Big outputs
repeat an 8 MiB block, so generating them costs little more than writing them.
"""
import random
import sys

NAMES = [f"{w}_{i}" for i, w in enumerate(
    ["CHAIN_ID", "GENESIS_TIME", "GAS_LIMIT", "DEPOSIT_ADDRESS", "NETWORK", "EL_IMAGE",
     "CL_IMAGE", "BOOTNODE", "DATA_DIR", "JWT_SECRET"] * 5)]
VALUE_CHARS = "abcdefghijklmnopqrstuvwxyz0123456789-./:"
WORDS = ["node", "port", "enable", "genesis", "8545", "rpc", "true", "false", "--http",
         "peers", "sync", "snap", "log", "level", "info", "=", ":", "#", "{", "}", "[", "]"]
AFTER_BARE = " ,.;:/-)]}\"'"
BLOCK = 8 << 20


def reference(rng):
    name = rng.choice(NAMES)
    return "${%s}" % name if rng.random() < 0.5 else "$" + name + rng.choice(AFTER_BARE)


def filler(rng, length):
    """Words and spaces, exactly `length` characters."""
    text = ""
    while len(text) < length:
        text += rng.choice(WORDS) + " "
    return text[:length]


def template_block(rng):
    lines, size = [], 0
    while size < BLOCK:
        length = rng.randint(40, 200)
        refs = [reference(rng) for _ in range(rng.randint(1, 4))] if rng.random() < 1 / 3 else []
        parts = [filler(rng, rng.randint(0, 20)) for _ in range(len(refs) + 1)]
        line = "".join(p + r for p, r in zip(parts, refs + [""]))
        line += "x" * max(0, length - len(line)) + "\n"
        lines.append(line)
        size += len(line)
    return "".join(lines)


def dense_block(rng):
    parts, size = [], 0
    while size < BLOCK:
        ref = reference(rng)
        # Filler so that a reference and the text before it take 34 bytes on average.
        part = filler(rng, rng.randint(0, 2 * max(0, 34 - len(ref)))) + ref
        parts.append(part)
        size += len(part)
    return "".join(parts)


def write_repeated(block, target, output, cut_at_line_end):
    data = block.encode()
    with open(output, "wb") as out:
        while target >= len(data):
            out.write(data)
            target -= len(data)
        if cut_at_line_end:
            out.write(data[: data.rfind(b"\n", 0, target) + 1])
        else:
            # Cut after a whole reference: at a space, which no reference holds.
            out.write(data[: data.rfind(b" ", 0, target) + 1])
        if not cut_at_line_end:
            out.write(b"\n")


def main():
    rng = random.Random(5)
    what = sys.argv[1]
    if what == "vars":
        values = {n: "".join(rng.choice(VALUE_CHARS) for _ in range(rng.randint(1, 66)))
                  for n in NAMES}
        with open("vars.env", "w") as f:
            f.writelines(f"{n}={v}\n" for n, v in values.items())
        with open("vars.sh", "w") as f:
            f.writelines(f"export {n}='{v}'\n" for n, v in values.items())
    elif what == "lines":
        write_repeated(template_block(rng), int(sys.argv[2]), sys.argv[3], True)
    elif what == "dense":
        write_repeated(dense_block(rng), int(sys.argv[2]), sys.argv[3], False)
    else:
        sys.exit(f"unknown input kind: {what}")


if __name__ == "__main__":
    main()
