#!/usr/bin/env python3
"""End-to-end runs of the two programs that write a folder: vardel-beacon and vardel-devnet.

  publish_e2e.py BIN_DIR CONFIG

CONFIG is a good configuration (tests/lodestar/cases/). The table of unsafe cases runs for both
programs: concurrent runs, a failed run after a good one, the configuration inside DIR, names
planted at the temporary names, an unusable DIR with a run that would sign for hours, a number
of 100,000 digits. Then vardel-devnet's own folder: every file, el/ equal to the generators'
output, cl/ equal to vardel-beacon's, the small files' bytes, the bootstrap nodes, the progress
line on a terminal, and the validator keys (keys/): each client's layout with its modes, the
same bytes on a re-run, the ranges, and bad keystore settings refused before any key is signed.
"""
import json
import os
import pty
import re
import select
import stat
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

BIN_DIR, CONFIG = Path(sys.argv[1]).resolve(), Path(sys.argv[2])
BASE = re.sub(r"(?m)^number_of_validators: .*$", "number_of_validators: 8", CONFIG.read_text())
OTHER = re.sub(r"(?m)^genesis_timestamp: .*$", "genesis_timestamp: 1700000999", BASE)
CAP_WITH_BAD_PHRASE = re.sub(
    r"(?m)^(number_of_validators|validator_mnemonic): .*$", "", BASE) + (
    "number_of_validators: 4194304\n"
    'validator_mnemonic: "abandon abandon abandon abandon abandon abandon abandon abandon '
    'abandon abandon abandon abandon"\n')
LONG_NUMBER = "9" * 100_000

DEVNET_FILES = ["el/genesis.json", "el/besu.json", "el/chainspec.json", "cl/config.yaml",
                "cl/genesis.ssz", "cl/deposit_contract_block.txt",
                "cl/deposit_contract_block_hash.txt", "cl/deposit_contract.txt",
                "cl/genesis_validators_root.txt", "cl/bootstrap_nodes.txt",
                "cl/bootstrap_nodes.yaml"]
PROGRAMS = {"vardel-beacon": ["config.yaml", "genesis.ssz"], "vardel-devnet": DEVNET_FILES}

failures = 0


def check(name, ok, detail=""):
    global failures
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": " + str(detail)[:2000]))
    failures += 0 if ok else 1


def run(program, *args, cwd=None):
    return subprocess.run([str(BIN_DIR / program), *map(str, args)], capture_output=True,
                          cwd=cwd, timeout=120)


def listing(folder):
    """Every name below `folder` with its bytes (None for a folder), hidden names included."""
    found = {}
    for path in sorted(Path(folder).rglob("*")):
        found[str(path.relative_to(folder))] = None if path.is_dir() else path.read_bytes()
    return found


def the_set(folder, files):
    return {name: (Path(folder) / name).read_bytes() for name in files}


def one_line_failure(result, *parts):
    stderr = result.stderr.decode()
    return (result.returncode == 1 and result.stdout == b"" and stderr.count("\n") == 1
            and all(part in stderr for part in parts))


def table(program, files, temp):
    """The unsafe cases, each a row, for one program."""
    a, b = temp / "a.yaml", temp / "b.yaml"
    a.write_text(BASE)
    b.write_text(OTHER)
    sets = {}
    for config in (a, b):
        out = temp / ("ref-" + config.stem)
        result = run(program, config, out)
        check(f"{program}: {config.name} writes its set and prints nothing",
              result.returncode == 0 and result.stdout == b"" and result.stderr == b""
              and sorted(listing(out)) == sorted(set(files) | {f.split("/")[0] for f in files
                                                                if "/" in f}), result)
        sets[config.name] = the_set(out, files)
    check(f"{program}: the two configurations give two different sets",
          sets["a.yaml"] != sets["b.yaml"])

    # Two runs at once into one folder leave one run's whole set, and no temporary name.
    shared = temp / "shared"
    mixed = []
    for round_number in range(100):
        runs = [threading.Thread(target=run, args=(program, config, shared)) for config in (a, b)]
        for thread in runs:
            thread.start()
        for thread in runs:
            thread.join()
        now = the_set(shared, files)
        if now not in sets.values() or len(listing(shared)) != len(listing(temp / "ref-a")):
            mixed.append(round_number)
    check(f"{program}: 100 rounds of two concurrent runs leave one run's whole set", not mixed,
          f"rounds {mixed}")

    # A failed run leaves the set before it exactly as it was: a name that cannot be replaced,
    # a configuration that fails.
    kept = temp / "kept"
    run(program, a, kept)
    before = listing(kept)
    blocked = kept / files[0]
    blocked.unlink()
    (blocked / "x").mkdir(parents=True)
    before_blocked = listing(kept)
    result = run(program, b, kept)
    check(f"{program}: a name held by a folder fails and keeps every file",
          one_line_failure(result, str(blocked), "it is a folder")
          and listing(kept) == before_blocked, result)
    (blocked / "x").rmdir()
    blocked.rmdir()
    run(program, a, kept)
    bad = temp / "bad.yaml"
    bad.write_text(BASE.replace("genesis_fork_version: 0x00000001", 'genesis_fork_version: "0x1"'))
    result = run(program, bad, kept)
    check(f"{program}: a failed configuration keeps the set before it",
          one_line_failure(result, "genesis_fork_version") and listing(kept) == before, result)

    # The configuration itself, or a folder that holds it, is never written.
    home = temp / "home"
    home.mkdir()
    own = home / files[0].split("/")[-1]
    own.write_text(BASE)
    for target, cwd in ((".", home), (home, None), (home.parent, None)):
        result = run(program, own.name if cwd else own, target, cwd=cwd)
        check(f"{program}: CONFIG {target} that holds the configuration is refused",
              one_line_failure(result, "holds the configuration")
              and sorted(p.name for p in home.iterdir()) == [own.name]
              and own.read_text() == BASE, result)
    away = temp / "away.yaml"
    away.write_text(BASE)
    (home / "link.yaml").symlink_to(away)
    result = run(program, home / "link.yaml", home)
    check(f"{program}: a folder that holds a link to the configuration is refused",
          one_line_failure(result, "holds the configuration")
          and sorted(p.name for p in home.iterdir()) == sorted(["link.yaml", own.name]), result)
    linked = temp / "linked"
    linked.mkdir()
    (linked / files[1]).parent.mkdir(parents=True, exist_ok=True)
    (linked / files[1]).symlink_to(own)
    result = run(program, own, linked)
    check(f"{program}: a name linked to the configuration is refused",
          one_line_failure(result, "is the configuration") and own.read_text() == BASE, result)

    # Names planted at the temporary names are passed over and stay as they were, whether the
    # run succeeds or fails.
    planted = temp / "planted"
    names = [str(Path(f).parent / ("." + Path(f).name + ".tmp-0")).removeprefix("./")
             for f in files]
    for name in names:
        (planted / name).parent.mkdir(parents=True, exist_ok=True)
        (planted / name).write_text("planted\n")
    result = run(program, a, planted)
    check(f"{program}: planted temporary names stay, the set is written",
          result.returncode == 0 and the_set(planted, files) == sets["a.yaml"]
          and all((planted / n).read_text() == "planted\n" for n in names)
          and len(listing(planted)) == len(listing(temp / "ref-a")) + len(names), result)
    result = run(program, bad, planted)
    check(f"{program}: planted temporary names stay after a failed run",
          result.returncode == 1 and all((planted / n).read_text() == "planted\n" for n in names)
          and the_set(planted, files) == sets["a.yaml"], result)

    # An unusable DIR fails before anything is computed: the run would sign 4,194,304 deposits
    # and its phrase is not valid, yet the message is the folder's.
    cap = temp / "cap.yaml"
    cap.write_text(CAP_WITH_BAD_PHRASE)
    a_file = temp / "a-file"
    a_file.write_text("")
    full = temp / "full"
    run(program, a, full)
    held = full / files[-1]
    held.unlink()
    held.mkdir()
    unusable = [(a_file, "not a folder"), (a_file / "sub", "Not a directory"),
                (full, "it is a folder")]
    if os.geteuid() != 0:
        read_only = temp / "read-only"
        read_only.mkdir()
        read_only.chmod(0o500)
        unusable.append((read_only, "Permission denied"))
    for target, reason in unusable:
        result = run(program, cap, target)
        check(f"{program}: unusable DIR {target.name} fails before the keys ({reason})",
              one_line_failure(result, reason) and "mnemonic" not in result.stderr.decode(),
              result)
    if os.geteuid() == 0 and subprocess.run(["unshare", "--mount", "true"]).returncode == 0:
        mount = temp / "mount"
        mount.mkdir()
        result = subprocess.run(
            ["unshare", "--mount", "sh", "-c",
             'mount -t tmpfs -o ro tmpfs "$1" && exec "$2" "$3" "$1"', "sh", str(mount),
             str(BIN_DIR / program), str(cap)], capture_output=True, timeout=120)
        check(f"{program}: a read-only DIR fails before the keys",
              one_line_failure(result, "Read-only file system"), result)

    # A number of 100,000 digits is cut in the message as every quoted value is.
    long_config = temp / "long.yaml"
    long_config.write_text(re.sub(r"(?m)^number_of_validators: .*$",
                                  "number_of_validators: " + LONG_NUMBER, BASE))
    result = run(program, long_config, temp / "long")
    check(f"{program}: a 100,000-digit number is cut at 40 characters",
          one_line_failure(result, "number_of_validators", "9" * 40 + "...")
          and "9" * 41 not in result.stderr.decode() and not (temp / "long").exists(), result)


def devnet_folder(temp):
    config = Path("config/el/genesis-config.yaml")
    out = temp / "devnet"
    result = run("vardel-devnet", config, out)
    check("vardel-devnet config/el/genesis-config.yaml devnet writes every file",
          result.returncode == 0 and result.stdout == b"" and result.stderr == b""
          and sorted(p for p, v in listing(out).items() if v is not None) == sorted(DEVNET_FILES),
          result)
    for name, generator in (("genesis.json", "windrel"), ("besu.json", "quarnel"),
                            ("chainspec.json", "ovalith")):
        printed = run(generator, config).stdout
        check(f"el/{name} is {generator}'s output", (out / "el" / name).read_bytes() == printed)
    beacon = temp / "beacon"
    run("vardel-beacon", config, beacon)
    for name in ("config.yaml", "genesis.ssz"):
        check(f"cl/{name} is vardel-beacon's",
              (out / "cl" / name).read_bytes() == (beacon / name).read_bytes())
    hashed = run("vardel-hash", out / "el" / "genesis.json").stdout.decode()
    block = re.search(r"block (0x[0-9a-f]{64})", hashed).group(1)
    state = (out / "cl" / "genesis.ssz").read_bytes()
    # BeaconState: genesis_time (8 bytes), then genesis_validators_root.
    root = "0x" + state[8:40].hex()
    small = {"deposit_contract_block.txt": b"0\n",
             "deposit_contract_block_hash.txt": (block + "\n").encode(),
             "deposit_contract.txt": b"0x4242424242424242424242424242424242424242\n",
             "genesis_validators_root.txt": (root + "\n").encode(),
             "bootstrap_nodes.txt": b"", "bootstrap_nodes.yaml": b"[]\n"}
    for name, content in small.items():
        check(f"cl/{name} holds {content!r}", (out / "cl" / name).read_bytes() == content,
              (out / "cl" / name).read_bytes())

    enrs = ["enr:-Iq4QMCTfIMXnow27baRUb35Q8iiFHSIDBJh6hQM5Axohhf4b6Kr_cOCu0htQ5WvVqKvFgY28893DH",
            "enr:-KG4QOtcP9X1FbIMOe17QNMKqDxCpm14jcX5tiOE4_TyMrFqbmhPZHK_ZPG2Gxb1GE2xdtodOfx9-cgv"]
    with_nodes = temp / "nodes.yaml"
    with_nodes.write_text(BASE + "bootnodes:\n" + "".join(f"  - {e}\n" for e in enrs))
    result = run("vardel-devnet", with_nodes, temp / "nodes")
    check("bootnodes: one ENR a line in the text, a YAML list in the YAML file",
          result.returncode == 0
          and (temp / "nodes/cl/bootstrap_nodes.txt").read_text() == "".join(e + "\n" for e in enrs)
          and (temp / "nodes/cl/bootstrap_nodes.yaml").read_text()
          == "".join(f"- {e}\n" for e in enrs), result)
    for value, place in (('"enode://ab@10.0.0.1:30303"', "bootnodes.yaml:"),
                         ('["enr:-Iq4", "enr:"]', ":25: bootnodes"), ("[enr:-Iq4=]", ""),
                         ("enr:-Iq4", "must be a list of ENR texts")):
        bad = temp / "bootnodes.yaml"
        bad.write_text(BASE + "bootnodes: " + value + "\n")
        result = run("vardel-devnet", bad, temp / "no-nodes")
        check(f"bootnodes: {value} is refused naming the key",
              one_line_failure(result, "bootnodes", place) and not (temp / "no-nodes").exists(),
              result)


def progress_line(temp):
    """On a terminal a long run draws one updating line; elsewhere nothing (the table above)."""
    config = temp / "long-run.yaml"
    config.write_text(re.sub(r"(?m)^number_of_validators: .*$", "number_of_validators: 5000",
                             BASE))
    leader, follower = pty.openpty()
    process = subprocess.Popen([str(BIN_DIR / "vardel-devnet"), str(config), str(temp / "long-run")],
                               stdout=subprocess.DEVNULL, stderr=follower)
    os.close(follower)
    shown = b""
    while True:
        ready, _, _ = select.select([leader], [], [], 120)
        try:
            piece = os.read(leader, 4096) if ready else b""
        except OSError:
            piece = b""
        if not piece:
            break
        shown += piece
    os.close(leader)
    status = process.wait(timeout=120)
    text = shown.decode()
    check("a long run on a terminal draws one line of validators signed",
          status == 0 and text.startswith("\rsigning validators: ")
          and text.endswith("5000 / 5000\r\n") and text.count("\n") == 1, repr(text[-200:]))

PASSWORD = "vardel e2e password"
KEYS = f'keystore_password: "{PASSWORD}"\nkeystore_kdf_cost: 16\n'
CLIENTS = ["lighthouse", "nimbus", "teku", "lodestar", "prysm"]


def key_files(base, keystores):
    """The files each client's layout holds below `base`, for {index: pubkey}: the keystores,
    then the passwords."""
    keystore_files, password_files = {}, []
    for index, pubkey in keystores.items():
        keystore_files[f"{base}lighthouse/validators/{pubkey}/voting-keystore.json"] = index
        keystore_files[f"{base}nimbus/validators/{pubkey}/keystore.json"] = index
        keystore_files[f"{base}teku/keys/{pubkey}.json"] = index
        keystore_files[f"{base}lodestar/keystores/{pubkey}.json"] = index
        keystore_files[f"{base}prysm/keys/keystore-m_12381_3600_{index}_0_0.json"] = index
        password_files += [f"{base}lighthouse/secrets/{pubkey}", f"{base}nimbus/secrets/{pubkey}",
                           f"{base}teku/secrets/{pubkey}.txt"]
    password_files += [f"{base}lodestar/password.txt", f"{base}prysm/password.txt"]
    return keystore_files, password_files


def check_keys(name, out, ranges):
    """keys/ of a run over `ranges` ({base: validator indexes}): exactly each client's names, the
    same keystore bytes in every layout, named by their pubkey and path, the passwords, the
    modes."""
    keys = out / "keys"
    found = {str(p.relative_to(out)): p for p in keys.rglob("*")}
    expected_files, problems = set(), []
    for base, indexes in ranges.items():
        # Lighthouse's folder names give each validator's pubkey; every other layout must agree.
        pubkeys = {}
        for folder in (keys / base / "lighthouse/validators").iterdir():
            keystore = json.loads((folder / "voting-keystore.json").read_text())
            index = int(keystore["path"].split("/")[3])
            pubkeys[index] = folder.name
            if "0x" + keystore["pubkey"] != folder.name:
                problems.append(f"{folder}: pubkey {keystore['pubkey']}")
            if keystore["path"] != f"m/12381/3600/{index}/0/0":
                problems.append(f"{folder}: path {keystore['path']}")
        if sorted(pubkeys) != list(indexes):
            problems.append(f"{base}: validators {sorted(pubkeys)}")
        keystore_files, password_files = key_files("keys/" + (base + "/" if base else ""),
                                                   pubkeys)
        for path, index in keystore_files.items():
            reference = keys / base / "lighthouse/validators" / pubkeys[index] / "voting-keystore.json"
            if path not in found or found[path].read_bytes() != reference.read_bytes():
                problems.append(f"{path}: not validator {index}'s keystore")
        for path in password_files:
            if path not in found or found[path].read_text() != PASSWORD:
                problems.append(f"{path}: not the password")
        expected_files |= set(keystore_files) | set(password_files)
    files = {p for p, f in found.items() if f.is_file()}
    if files != expected_files:
        problems.append(f"names {sorted(files ^ expected_files)[:4]}")
    for path, found_path in [("keys", keys), *found.items()]:
        mode = stat.S_IMODE(found_path.stat().st_mode)
        if mode != (0o700 if found_path.is_dir() else 0o600):
            problems.append(f"{path}: mode {mode:o}")
    check(name, not problems, problems[:5])


def keys_folder(temp):
    config = temp / "keys.yaml"
    config.write_text(BASE + KEYS)
    out = temp / "keys-out"
    result = run("vardel-devnet", config, out)
    check("keystore_password: keys/ joins the set, nothing printed",
          result.returncode == 0 and result.stdout == b"" and result.stderr == b""
          and the_set(out, DEVNET_FILES) == the_set(temp / "vardel-devnet/ref-a", DEVNET_FILES),
          result)
    check_keys("keys/: every client's layout of validators 0-7, modes 0600 and 0700", out,
               {"": range(8)})
    before = listing(out)
    result = run("vardel-devnet", config, out)
    check("a second run changes no file's bytes and adds no name",
          result.returncode == 0 and listing(out) == before, result)

    # A keys folder that exists readable by others is narrowed to its owner once published.
    opened = temp / "opened"
    (opened / "keys/teku").mkdir(parents=True)
    (opened / "keys").chmod(0o755)
    (opened / "keys/teku").chmod(0o755)
    result = run("vardel-devnet", config, opened)
    check("existing keys folders readable by others are narrowed to 0700",
          result.returncode == 0
          and stat.S_IMODE((opened / "keys").stat().st_mode) == 0o700
          and stat.S_IMODE((opened / "keys/teku").stat().st_mode) == 0o700, result)

    ranged = temp / "ranged.yaml"
    ranged.write_text(BASE + KEYS + 'keystore_ranges:\n  node-b: "5-7"\n  node-a: "0-2"\n')
    result = run("vardel-devnet", ranged, temp / "ranged")
    check("keystore_ranges: keys/<name>/<client>/ for each range, the others get none",
          result.returncode == 0
          and sorted(p.name for p in (temp / "ranged/keys").iterdir()) == ["node-a", "node-b"],
          result)
    check_keys("keystore_ranges: each range's layouts hold its validators alone", temp / "ranged",
               {"node-a": range(0, 3), "node-b": range(5, 8)})
    single = {p.name for p in (out / "keys/teku/keys").iterdir()}
    split = {p.name for r in ("node-a", "node-b") for p in (temp / f"ranged/keys/{r}/teku/keys").iterdir()}
    check("keystore_ranges: a range's keystores are those of the same validators unsplit",
          split < single and all((temp / f"ranged/keys/node-a/teku/keys/{n}").read_bytes()
                                 == (out / f"keys/teku/keys/{n}").read_bytes()
                                 for n in (temp / "ranged/keys/node-a/teku/keys").iterdir()
                                 for n in [n.name]))

    # Bad settings fail at once: the run would sign 4,194,304 deposits and its phrase is not
    # valid, yet the message is the setting's; it never shows the password or the phrase.
    cap = CAP_WITH_BAD_PHRASE + f'keystore_password: "{PASSWORD}"\n'
    rows = [("keystore_kdf: argon2\n", "keystore_kdf", "must be pbkdf2 or scrypt"),
            ("keystore_kdf_cost: 0\n", "keystore_kdf_cost", "positive"),
            ("keystore_kdf: scrypt\nkeystore_kdf_cost: 1000\n", "keystore_kdf_cost", "power of two"),
            ("keystore_kdf: scrypt\nkeystore_kdf_cost: 0\n", "keystore_kdf_cost", ""),
            ('keystore_ranges:\n  a: "0-4194304"\n', "keystore_ranges", "not within the validators"),
            ('keystore_ranges:\n  a: "0-9"\n  b: "9-12"\n', "keystore_ranges", "overlaps a"),
            ('keystore_ranges:\n  a: "3-1"\n', "keystore_ranges", "ends before it begins")]
    for number, (setting, key, reason) in enumerate(rows):
        bad = temp / f"bad-keys-{number}.yaml"
        bad.write_text(cap + setting)
        target = temp / f"bad-keys-{number}"
        result = run("vardel-devnet", bad, target)
        stderr = result.stderr.decode()
        check(f"{setting.strip()!r} fails before any key, naming {key}",
              one_line_failure(result, key, reason) and not target.exists()
              and PASSWORD not in stderr and "abandon" not in stderr, result)
        result = run("vardel-devnet", bad, out)
        check(f"{setting.strip()!r} over a written folder keeps every file",
              result.returncode == 1 and listing(out) == before, result)

    # Keys the configuration no longer gives are refused, not left beside the new ones: a node
    # would sign for validators that another range now holds. The clients' own files are not.
    (out / "keys/lighthouse/validators/validator_definitions.yml").write_text("[]\n")
    lock = next((out / "keys/teku/keys").iterdir()).name + ".lock"
    (out / "keys/teku/keys" / lock).write_text("")
    result = run("vardel-devnet", config, out)
    check("a re-run beside the clients' own files (definitions, locks) succeeds",
          result.returncode == 0 and (out / "keys/teku/keys" / lock).exists(), result)
    before = listing(out)
    fewer = temp / "fewer.yaml"
    fewer.write_text(re.sub(r"(?m)^number_of_validators: .*$", "number_of_validators: 6", BASE)
                     + KEYS)
    result = run("vardel-devnet", fewer, out)
    check("fewer validators over written keys: refused naming an old key, every file kept",
          one_line_failure(result, "keys/lighthouse/validators/0x", "no longer gives")
          and listing(out) == before, result)
    moved = temp / "moved.yaml"
    moved.write_text(BASE + KEYS + 'keystore_ranges:\n  node-b: "5-7"\n  node-c: "0-4"\n')
    before = listing(temp / "ranged")
    result = run("vardel-devnet", moved, temp / "ranged")
    check("a range no longer named is refused, every file kept",
          one_line_failure(result, "keys/node-a", "no longer gives")
          and listing(temp / "ranged") == before, result)
    before = listing(out)
    result = run("vardel-devnet", moved, out)
    check("ranges over an unsplit keys folder are refused, every file kept",
          one_line_failure(result, "keys/lighthouse", "no longer gives")
          and listing(out) == before, result)

    # A keys folder that cannot be written fails before any key is derived too.
    held = temp / "held"
    held.mkdir()
    (held / "keys").write_text("")
    bad = temp / "held.yaml"
    bad.write_text(cap)
    result = run("vardel-devnet", bad, held)
    check("DIR/keys held by a file fails before any key",
          one_line_failure(result, "keys", "not a folder")
          and sorted(listing(held)) == ["keys"], result)
    # One keystore's name held by a folder: the keys are made, nothing is published.
    (out / "keys/lodestar/password.txt").unlink()
    (out / "keys/lodestar/password.txt").mkdir()
    before = listing(out)
    result = run("vardel-devnet", config, out)
    check("a keys name held by a folder fails and keeps every file",
          one_line_failure(result, "keys/lodestar/password.txt", "it is a folder")
          and listing(out) == before, result)


with tempfile.TemporaryDirectory() as temp_name:
    temp = Path(temp_name)
    for program, files in PROGRAMS.items():
        (temp / program).mkdir()
        table(program, files, temp / program)
    devnet_folder(temp)
    keys_folder(temp)
    progress_line(temp)

print(f"{failures} failed")
sys.exit(1 if failures else 0)
