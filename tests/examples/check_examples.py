#!/usr/bin/env python3
"""Runs the commands of README.md's Examples section and compares what they print.

  check_examples.py BIN_DIR SOURCE_DIR NAMED_FOLDER

Each ```console block there holds one command after "$ " (a line ending in a backslash goes on
on the next) and what it prints, standard output and error together. A block whose last line is
"…" shows the first lines of the output; any other shows all of it. The exit status must be 0,
or N when the command ends with the comment "# exit status N". Commands run with bash in the
repository root, with BIN_DIR first on PATH. A command on a named network's configuration runs
with NAMED_FOLDER bound over the install folder, VARDEL_NAMED_NETWORK_FOLDER (root only;
skipped otherwise). Every file in examples/ must be used by some command.
"""
import os
import re
import subprocess
import sys
from pathlib import Path

INSTALL_FOLDER = os.environ.get("VARDEL_NAMED_NETWORK_FOLDER")
NAMED_CHAIN = re.compile(r"^chain_id:\s*(1|11155111|17000|560048)\s*$", re.M)
ELISION = "…"

passed = failed = 0


def check(name, ok, detail=""):
    global passed, failed
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": " + detail))
    if ok:
        passed += 1
    else:
        failed += 1


def example_blocks(readme):
    section = readme.split("\n## Examples\n", 1)[1].split("\n## ", 1)[0]
    for block in re.findall(r"^```console\n(.*?)^```$", section, re.M | re.S):
        lines = block.splitlines()
        command = lines.pop(0)[2:]
        while command.endswith("\\"):
            command = command[:-1] + lines.pop(0).strip()
        yield command, lines


def on_named_network(command, source):
    return any(NAMED_CHAIN.search((source / path).read_text())
               for path in re.findall(r"examples/\S+\.yaml", command))


def main():
    bin_dir, source, named = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    env = dict(os.environ, PATH="%s:%s" % (bin_dir, os.environ["PATH"]))
    blocks = list(example_blocks((source / "README.md").read_text()))
    for command, shown in blocks:
        argv = ["bash", "-c", command]
        if on_named_network(command, source):
            if os.geteuid() != 0 or not named.is_dir():
                print("SKIP %s: needs root and %s" % (command, named))
                continue
            if not INSTALL_FOLDER:
                sys.exit("VARDEL_NAMED_NETWORK_FOLDER is not set")
            os.makedirs(INSTALL_FOLDER, exist_ok=True)
            argv = ["unshare", "--mount", "--", "sh", "-c",
                    'mount --bind "$1" "$2" && shift 2 && exec "$@"', "sh",
                    str(named), INSTALL_FOLDER] + argv
        run = subprocess.run(argv, cwd=source, env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        status = re.search(r"# exit status (\d+)$", command)
        want_status = int(status.group(1)) if status else 0
        got = run.stdout.decode("utf-8", "replace").splitlines()
        if shown and shown[-1] == ELISION:
            shown = shown[:-1]
            got = got[:len(shown)]
        line = next((i for i, (a, b) in enumerate(zip(got, shown)) if a != b),
                    min(len(got), len(shown)))
        check(command, run.returncode == want_status and got == shown,
              "exit %d; line %d: got %r, shown %r" % (
                  run.returncode, line + 1, got[line] if line < len(got) else "<end>",
                  shown[line] if line < len(shown) else "<end>"))
    commands = " ".join(command for command, _ in blocks)
    for path in sorted(p for p in (source / "examples").rglob("*") if p.is_file()):
        name = str(path.relative_to(source))
        check("%s is used by an example" % name, name in commands)
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
