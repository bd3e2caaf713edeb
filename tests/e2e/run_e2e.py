#!/usr/bin/env python3
"""End-to-end runs of ovalith, quarnel and windrel.

Each group checks the exit status, the whole standard output byte for byte, and that a failing
run prints nothing on standard output and exactly one line on standard error.

  run_e2e.py BIN_DIR golden      golden/<case>/config.yaml against golden/<case>/<program>.out
  run_e2e.py BIN_DIR failures    the failure table below
  run_e2e.py BIN_DIR cli         command line and output stream behaviour
  run_e2e.py BIN_DIR streams     closed pipe and one-line diagnostics, fillwick included
  run_e2e.py BIN_DIR named DIR   named networks from DIR bound over the install folder
  run_e2e.py BIN_DIR network DIR the refusals that the generators and vardel-beacon share,
                                 run on all four (DIR: the named networks, for the cases on one)

Named-network runs need root and util-linux's unshare: the fixture folder is bind-mounted over
the install folder (VARDEL_NAMED_NETWORK_FOLDER, which CTest sets from the build) inside a
private mount namespace, so nothing installed is touched.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "support"))
from peak_memory import run_measured, run_measured_on_pipe  # noqa: E402
PROGRAMS = ("ovalith", "quarnel", "windrel")
INSTALL_FOLDER = os.environ.get("VARDEL_NAMED_NETWORK_FOLDER")
SKIP = 77

failures = []


def run(argv, cwd=None, named_folder=None, stdout=subprocess.PIPE):
    if named_folder is not None:
        argv = ["unshare", "--mount", "--", "sh", "-c",
                'mount --bind "$1" "$2" && shift 2 && exec "$@"', "sh",
                str(named_folder), INSTALL_FOLDER] + list(argv)
    return subprocess.run(argv, cwd=cwd, stdout=stdout, stderr=subprocess.PIPE)


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": " + detail))
    if not ok:
        failures.append(name)


def expect_success(name, result, expected: bytes):
    if result.returncode != 0:
        return check(name, False, "exit %d, stderr %r" % (result.returncode, result.stderr))
    if result.stderr:
        return check(name, False, "stderr %r" % result.stderr)
    if result.stdout != expected:
        got, want = result.stdout.splitlines(), expected.splitlines()
        line = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
        return check(name, False, "stdout differs at line %d: got %r, want %r" % (
            line + 1, got[line] if line < len(got) else b"<end>",
            want[line] if line < len(want) else b"<end>"))
    check(name, True)


def failure_problem(result):
    """Why `result` is not a clean failure (exit 1, nothing on stdout, one line on stderr), or
    None when it is."""
    err = result.stderr.decode("utf-8", "replace")
    if result.returncode != 1:
        return "exit %d, stderr %r" % (result.returncode, err)
    if result.stdout:
        return "stdout not empty: %r" % result.stdout[:200]
    if err.count("\n") != 1 or not err.endswith("\n"):
        return "stderr is not one line: %r" % err
    return None


def expect_failure(name, result, line: str):
    """`line` is the whole diagnostic, the program's name and the newline included."""
    problem = failure_problem(result)
    if problem:
        return check(name, False, problem)
    err = result.stderr.decode("utf-8", "replace")
    check(name, err == line, "stderr %r, want %r" % (err, line))


def golden(bin_dir):
    for case in sorted(p for p in (HERE / "golden").iterdir() if p.is_dir()):
        for program in PROGRAMS:
            expected = case / (program + ".out")
            if expected.exists():
                result = run([str(bin_dir / program), "config.yaml"], cwd=case)
                expect_success("golden/%s/%s" % (case.name, program), result, expected.read_bytes())


# A valid custom configuration with no fork; cases add or replace keys in it.
BASE = {
    "chain_id": "12345",
    "deposit_contract_address": '"0x4242424242424242424242424242424242424242"',
    "genesis_timestamp": "1700000000",
    "el_premine": "{}",
    "el_premine_addrs": "{}",
    "additional_preloaded_contracts": "{}",
}


def config_text(changes):
    keys = dict(BASE)
    keys.update(changes)
    return "".join("%s: %s\n" % (k, v) for k, v in keys.items() if v is not None)


def alias_tree():
    """A few hundred bytes whose aliases reach 597,870 values: under the limit of one run once,
    beyond it when the fork schedule copies it again."""
    lines = ["t0: &t0 x"]
    for level in range(1, 7):
        lines.append("t%d: &t%d [%s]" % (level, level, ", ".join(["*t%d" % (level - 1)] * 9)))
    return "\n".join(lines) + "\n"


FORK_STEP_TREE = alias_tree() + config_text({
    "terminal_total_difficulty": "*t6", "deneb_fork_epoch": "0",
    "target_blobs_per_block_cancun": "*t6", "max_blobs_per_block_cancun": "*t6",
    "basefee_update_fraction_cancun": "*t6"})


# Values denser than the configuration's budget of values (a million, and one more for every
# 24 bytes of text): two-byte scalars, and keys of a few bytes with null values.
DENSE_SCALARS = config_text({}) + "x: [" + "0," * 1_200_000 + "]\n"
DENSE_KEYS = config_text({}) + "x: {" + ",".join("k%x" % i for i in range(700_000)) + "}\n"


ELECTRA_WITHOUT_DENEB = config_text({
    "electra_fork_epoch": "0", "target_blobs_per_block_prague": "6",
    "max_blobs_per_block_prague": "9", "basefee_update_fraction_prague": "5"})


# (name, programs that fail, configuration text, the diagnostic after "<program>: ")
FAILURES = [
    ("empty file", PROGRAMS, "",
     "config.yaml: cannot look up chain_id: the top level is null, not a mapping"),
    ("sequence at top level", PROGRAMS, "- chain_id: 1\n",
     "config.yaml: cannot look up chain_id: the top level is a sequence, not a mapping"),
    ("malformed YAML", PROGRAMS, "chain_id: [1\n",
     "config.yaml:2:1: did not find expected ',' or ']' (while parsing a flow sequence at line "
     "1, column 11)"),
    ("two documents", PROGRAMS, "chain_id: 1\n---\nchain_id: 2\n",
     "config.yaml:2:1: more than one document"),
    ("unknown tag", PROGRAMS, "chain_id: !!timestamp 2001-12-14\n",
     "config.yaml:1:11: unsupported tag !!timestamp"),
    ("chain_id absent", PROGRAMS, "genesis_delay: 1\n", "config.yaml: missing key chain_id"),
    ("chain_id hex text", PROGRAMS, config_text({"chain_id": '"0x4268"'}),
     'config.yaml:1:11: chain_id: cannot convert "0x4268" to an integer'),
    ("chain_id null", PROGRAMS, config_text({"chain_id": "null"}),
     "config.yaml:1:11: chain_id: cannot convert null to an integer"),
    ("deposit address absent", PROGRAMS, config_text({"deposit_contract_address": None}),
     "config.yaml: missing key deposit_contract_address"),
    ("genesis_timestamp absent", PROGRAMS, config_text({"genesis_timestamp": None}),
     "config.yaml: missing key genesis_timestamp"),
    ("genesis_timestamp quoted", ("ovalith",), config_text({"genesis_timestamp": '"1700000000"'}),
     "config.yaml:3:20: genesis_timestamp: must be an integer, not a string"),
    ("gas limit hex text", PROGRAMS, config_text({"genesis_gaslimit": '"0x17d7840"'}),
     'config.yaml:7:19: genesis_gaslimit: cannot convert "0x17d7840" to an integer'),
    ("el_premine null", PROGRAMS, config_text({"el_premine": "null"}),
     "config.yaml:4:13: el_premine: must be a mapping, not null"),
    ("el_premine_addrs absent", PROGRAMS, config_text({"el_premine_addrs": None}),
     "config.yaml: missing key el_premine_addrs"),
    ("preloaded contracts a list", PROGRAMS,
     config_text({"additional_preloaded_contracts": "[]"}),
     "config.yaml:6:33: additional_preloaded_contracts: must be a mapping, not a sequence"),
    ("balance a bare number", PROGRAMS,
     config_text({"el_premine_addrs": '{"0x01": 1000}'}),
     "config.yaml:5:20: el_premine_addrs.0x01: must be a balance text or a mapping with a "
     "balance, not 1000"),
    ("entry without balance", PROGRAMS,
     config_text({"el_premine_addrs": '{"0x01": {code: "0x00"}}'}),
     "config.yaml:5:20: el_premine_addrs.0x01: an account mapping needs a balance member"),
    ("premine without mnemonic", PROGRAMS,
     config_text({"el_premine": "{\"m/44'/60'/0'/0/0\": 1ETH}"}),
     "config.yaml: missing key mnemonic"),
    ("bad mnemonic", PROGRAMS,
     config_text({"el_premine": "{\"m/44'/60'/0'/0/0\": 1ETH}",
                  "mnemonic": '"test test test test test test test test test test test test"'}),
     "config.yaml:7:11: mnemonic: not a valid BIP-39 mnemonic: its checksum does not match (a "
     "word is wrong or out of place)"),
    ("bad path", PROGRAMS,
     config_text({"el_premine": "{\"m/44'/60'/x\": 1ETH}",
                  "mnemonic": '"test test test test test test test test test test test junk"'}),
     'config.yaml:4:14: el_premine: derivation path "m/44\'/60\'/x" is malformed: level 3 is not '
     "a decimal index, optionally followed by ' for hardened"),
    ("electra without deneb", ("quarnel", "windrel"), ELECTRA_WITHOUT_DENEB,
     "config has no blobSchedule object or array (needed by electra_fork_epoch)"),
    ("electra without deneb", ("ovalith",), ELECTRA_WITHOUT_DENEB,
     "params has no blobSchedule object or array (needed by electra_fork_epoch)"),
    ("blob key absent in last block", PROGRAMS,
     config_text({"deneb_fork_epoch": "0", "fulu_fork_epoch": "0",
                  "target_blobs_per_block_cancun": "3", "max_blobs_per_block_cancun": "6",
                  "basefee_update_fraction_cancun": "5", "target_blobs_per_block_osaka": "3",
                  "basefee_update_fraction_osaka": "5"}),
     "config.yaml: missing key max_blobs_per_block_osaka"),
    ("bpo2 without bpo1", PROGRAMS,
     config_text({"deneb_fork_epoch": "0", "fulu_fork_epoch": "0", "bpo2_fork_epoch": "0",
                  "target_blobs_per_block_cancun": "3", "max_blobs_per_block_cancun": "6",
                  "basefee_update_fraction_cancun": "5", "target_blobs_per_block_osaka": "3",
                  "max_blobs_per_block_osaka": "6", "basefee_update_fraction_osaka": "5"}),
     "config.yaml:9:18: bpo2_fork_epoch is set but bpo1_fork_epoch is not: BPO forks follow "
     "Fulu in order"),
    ("bpo1 without fulu", PROGRAMS, config_text({"bpo1_fork_epoch": "0"}),
     "config.yaml:7:18: bpo1_fork_epoch is set but fulu_fork_epoch is not: BPO forks follow "
     "Fulu in order"),
    ("gloas without fulu", PROGRAMS, config_text({"gloas_fork_epoch": "0"}),
     "config.yaml:7:19: gloas_fork_epoch is set but fulu_fork_epoch is not: Gloas follows Fulu"),
    ("osaka values differ from prague's", PROGRAMS,
     config_text({"deneb_fork_epoch": "0", "electra_fork_epoch": "0", "fulu_fork_epoch": "0",
                  "target_blobs_per_block_cancun": "3", "max_blobs_per_block_cancun": "6",
                  "basefee_update_fraction_cancun": "5", "target_blobs_per_block_prague": "6",
                  "max_blobs_per_block_prague": "9", "basefee_update_fraction_prague": "5",
                  "target_blobs_per_block_osaka": "6", "max_blobs_per_block_osaka": "12",
                  "basefee_update_fraction_osaka": "5"}),
     "config.yaml:17:28: max_blobs_per_block_osaka differs from max_blobs_per_block_prague, "
     "the value in force before Fulu, which clients keep at Osaka; to change the blob "
     "schedule after Fulu, set bpo1_fork_epoch and its blob keys"),
    ("fork timing key absent", PROGRAMS,
     config_text({"capella_fork_epoch": "1", "genesis_delay": "0", "preset_base": "mainnet"}),
     "config.yaml: missing key slot_duration_in_seconds"),
    ("epoch not a number", PROGRAMS,
     config_text({"capella_fork_epoch": "soon", "genesis_delay": "0", "preset_base": "mainnet",
                  "slot_duration_in_seconds": "12"}),
     'config.yaml:7:21: capella_fork_epoch: cannot convert "soon" to an integer'),
    ("text TTD in hex format", ("ovalith",),
     config_text({"terminal_total_difficulty": '"0"'}),
     "config.yaml:7:28: terminal_total_difficulty: must be an integer, not a string"),
    ("float blob value in hex format", ("ovalith",),
     config_text({"deneb_fork_epoch": "0", "target_blobs_per_block_cancun": "3.0",
                  "max_blobs_per_block_cancun": "6", "basefee_update_fraction_cancun": "5"}),
     "config.yaml:8:32: target_blobs_per_block_cancun: must be an integer, not a float"),
    ("deposit address a list", PROGRAMS,
     config_text({"deposit_contract_address": "[1]"}),
     "config.yaml:2:27: deposit_contract_address: a sequence cannot be a JSON object key"),
    ("tabs in explicit key, folded scalar", PROGRAMS, "? a\t:\t> ",
     "config.yaml: missing key chain_id"),
    ("tab before folded scalar in explicit key", PROGRAMS, "? n:\t>",
     "config.yaml: missing key chain_id"),
    ("spaced key, tab, folded scalar", PROGRAMS, "? a :\t>", "config.yaml: missing key chain_id"),
    ("quoted key, tab, folded scalar", PROGRAMS, '? "a":\t>', "config.yaml: missing key chain_id"),
    ("tabs in sequence key, literal scalar", PROGRAMS, "? - a\t:\t|",
     "config.yaml: missing key chain_id"),
    ("nesting deeper than 1000 levels", PROGRAMS, "chain_id: " + "[" * 1000000 + "\n",
     "config.yaml:1:1010: nesting deeper than 1000 levels"),
    ("flow sequence of two-byte scalars", PROGRAMS, DENSE_SCALARS,
     "config.yaml:7:2297143: more than 1148584 values: a configuration holds at most 1048576 "
     "values and one more for every 24 bytes of its text (each scalar, sequence, mapping and "
     "alias counts)"),
    ("mapping of short keys", PROGRAMS, DENSE_KEYS,
     "config.yaml:7:4304484: more than 1249838 values: a configuration holds at most 1048576 "
     "values and one more for every 24 bytes of its text (each scalar, sequence, mapping and "
     "alias counts)"),
    ("alias tree copied by the fork steps", ("quarnel", "windrel"), FORK_STEP_TREE,
     "config.yaml:7:5: target_blobs_per_block_cancun: its aliases repeat more than 1000000 "
     "values"),
    ("alias tree as a hex TTD", ("ovalith",), FORK_STEP_TREE,
     "config.yaml:7:5: terminal_total_difficulty: must be an integer, not a sequence"),
    ("anchor glued to a colon", PROGRAMS,
     config_text({"el_premine_addrs": '{"0x01": &b:1000ETH}'}),
     "config.yaml:5:30: the anchor name &b is followed directly by ':', which YAML 1.2 reads "
     "as part of the name; names here hold letters, digits, '_' and '-' and end before a space"),
    ("alias glued to a colon", PROGRAMS,
     config_text({"genesis_gaslimit": "&g 30000000", "x": "{*g: 1}"}),
     "config.yaml:8:7: the alias name *g is followed directly by ':', which YAML 1.2 reads as "
     "part of the name; names here hold letters, digits, '_' and '-' and end before a space"),
    ("empty key", PROGRAMS, ": a\n" + config_text({}),
     "config.yaml:1:1: did not find expected key (while parsing a block mapping)"),
    ("empty key in a flow mapping", PROGRAMS, "{: a}\n",
     "config.yaml:1:2: did not find expected node content (while parsing a flow node)"),
    ("tab indenting a block scalar", PROGRAMS, config_text({"x": "|\n\tb"}),
     "config.yaml:8:1: a tab cannot stand here: the parser wants spaces after an indicator and "
     "to indent a block scalar; replace the tab by spaces"),
    ("YAML 1.1 directive", PROGRAMS, "%YAML 1.1\n---\n" + config_text({}),
     "config.yaml:1:1: %YAML 1.1 is not read: this reader types scalars by YAML 1.2 (where 010 "
     "is ten and yes is text); write %YAML 1.2 or no directive"),
    ("key holding escape sequences", PROGRAMS,
     config_text({"el_premine_addrs": '{"\\e[2J\\x9b": 1000}'}),
     "config.yaml:5:20: el_premine_addrs.\\x1b[2J\\xc2\\x9b: must be a balance text or a "
     "mapping with a balance, not 1000"),
    ("value unfit for its tag not echoed", PROGRAMS,
     "mnemonic: !!int legal winner thank year wave sausage worth useful legal winner thank "
     "yellow\n", "config.yaml:1:11: the value does not fit its tag !!int"),
]


def failure_table(bin_dir):
    with tempfile.TemporaryDirectory() as tmp:
        config = Path(tmp) / "config.yaml"
        for name, programs, text, diagnostic in FAILURES:
            config.write_text(text)
            for program in programs:
                result = run([str(bin_dir / program), "config.yaml"], cwd=tmp)
                expect_failure("failures/%s/%s" % (name, program), result,
                               "%s: %s\n" % (program, diagnostic))


def cli(bin_dir):
    example = HERE / "golden" / "worked_example"
    with tempfile.TemporaryDirectory() as tmp:
        default = Path(tmp) / "config" / "el"
        default.mkdir(parents=True)
        (default / "genesis-config.yaml").write_bytes((example / "config.yaml").read_bytes())
        (Path(tmp) / "sub").mkdir()
        (Path(tmp) / "bad.yaml").write_bytes(b"chain_id: \xff\xfe\n")
        for program in PROGRAMS:
            exe = str(bin_dir / program)
            expected = (example / (program + ".out")).read_bytes()
            expect_success("cli/default path/" + program, run([exe], cwd=tmp), expected)
            expect_success("cli/extra arguments ignored/" + program,
                           run([exe, "config/el/genesis-config.yaml", "--help", "x"], cwd=tmp),
                           expected)
            no_file = ": cannot open: No such file or directory\n"
            expect_failure("cli/default path absent/" + program, run([exe], cwd=tmp + "/sub"),
                           program + ": config/el/genesis-config.yaml" + no_file)
            expect_failure("cli/hyphen argument is a path/" + program,
                           run([exe, "--help"], cwd=tmp), program + ": --help" + no_file)
            expect_failure("cli/empty argument/" + program, run([exe, ""], cwd=tmp),
                           program + ': ""' + no_file)
            expect_failure("cli/directory/" + program, run([exe, "sub"], cwd=tmp),
                           program + ": sub: cannot read: is a directory\n")
            expect_failure("cli/invalid UTF-8/" + program, run([exe, "bad.yaml"], cwd=tmp),
                           program + ": bad.yaml:1:11: not valid UTF-8\n")
            # A device is counted while it is read, and refused past the limit.
            expect_failure("cli/endless device/" + program, run([exe, "/dev/zero"], cwd=tmp),
                           program + ": /dev/zero: cannot read: larger than 256 MiB\n")
            with open("/dev/full", "wb") as full:
                result = run([exe], cwd=tmp, stdout=full)
            check("cli/stdout on /dev/full/" + program,
                  result.returncode == 1 and result.stderr.count(b"\n") == 1,
                  "exit %d, stderr %r" % (result.returncode, result.stderr))


def run_on_closed_pipe(argv, cwd, env=None):
    """Runs argv with standard output a pipe whose reading end is already closed, as in
    `program | head -c0`; SIGPIPE has its default action in the child, as under a shell."""
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        return subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=write_end,
                              stderr=subprocess.PIPE)
    finally:
        os.close(write_end)


def streams(bin_dir):
    """What every program shares: a failed write is reported like any failure, and a diagnostic
    stays one line whatever the text it quotes holds."""
    example = HERE / "golden" / "worked_example" / "config.yaml"
    with tempfile.TemporaryDirectory() as tmp:
        (Path(tmp) / "defaults.env").write_text("V=value\n")
        (Path(tmp) / "input.txt").write_text("$V\n" * 50000)
        fillwick_env = {"DEFAULT_ENV_FILE": "defaults.env"}
        commands = [(p, [str(bin_dir / p), str(example)], None) for p in PROGRAMS]
        commands.append(("fillwick", ["sh", "-c", 'exec "$0" < input.txt',
                                      str(bin_dir / "fillwick")], fillwick_env))
        for program, argv, env in commands:
            result = run_on_closed_pipe(argv, tmp, env)
            err = result.stderr.decode("utf-8", "replace")
            check("streams/closed pipe/" + program,
                  result.returncode == 1 and err.count("\n") == 1 and "Broken pipe" in err,
                  "exit %d, stderr %r" % (result.returncode, err))

        # The env files have a limit of their own: a device is counted while it is read, a
        # regular file (sparse here) is refused by its size.
        with open(Path(tmp) / "huge.env", "wb") as huge:
            huge.truncate((256 << 20) + 1)
        for name, env, file in (
                ("endless defaults", {"DEFAULT_ENV_FILE": "/dev/zero"}, "/dev/zero"),
                ("large full env file",
                 {"DEFAULT_ENV_FILE": "defaults.env", "FULL_ENV_FILE": "huge.env"}, "huge.env")):
            result = subprocess.run([str(bin_dir / "fillwick")], cwd=tmp, input=b"$V\n", env=env,
                                    capture_output=True)
            expect_failure("streams/%s/fillwick" % name, result,
                           "cannot read env file '%s': larger than 256 MiB\n" % file)

        # Reading to a limit holds the limit and a few megabytes: the text is read in pieces,
        # whether a device or a pipe gives it, never doubled or copied on the way.
        limit = 256 << 20
        beyond = limit + (32 << 20)
        device, pipe = "/dev/zero", "/dev/stdin"
        for name, argv, env, source, diagnostic in (
                ("device as configuration", ["windrel", device], None, device,
                 "windrel: /dev/zero: cannot read: larger than 256 MiB"),
                ("pipe as configuration", ["ovalith", pipe], None, pipe,
                 "ovalith: /dev/stdin: cannot read: larger than 256 MiB"),
                ("pipe as configuration", ["quarnel", pipe], None, pipe,
                 "quarnel: /dev/stdin: cannot read: larger than 256 MiB"),
                ("device as defaults file", ["fillwick"], {"DEFAULT_ENV_FILE": device}, device,
                 "cannot read env file '/dev/zero': larger than 256 MiB"),
                ("pipe as defaults file", ["fillwick"], {"DEFAULT_ENV_FILE": pipe}, pipe,
                 "cannot read env file '/dev/stdin': larger than 256 MiB")):
            argv = [str(bin_dir / argv[0])] + argv[1:]
            result, peak = (run_measured_on_pipe(argv, beyond, cwd=tmp, env=env) if source == pipe
                            else run_measured(argv, cwd=tmp, env=env))
            label = "streams/reading to the limit/%s/%s" % (name, Path(argv[0]).name)
            expect_failure(label, result, diagnostic + "\n")
            # What the program holds anyway, measured on an input of a few bytes: a sanitizer
            # build starts tens of megabytes larger.
            small_env = dict(env or {}, **({"DEFAULT_ENV_FILE": "defaults.env"} if env else {}))
            _, start = run_measured(argv[:1] + ([str(example)] if len(argv) > 1 else []),
                                    cwd=tmp, env=small_env, stdin=subprocess.DEVNULL)
            check(label + " holds the limit", peak <= start + limit + (16 << 20),
                  "peak %d MiB for a limit of %d MiB, %d MiB at start" % (
                      peak >> 20, limit >> 20, start >> 20))

        broken = "two\nlines\r.yaml"
        for program in PROGRAMS:
            result = run([str(bin_dir / program), broken], cwd=tmp)
            expect_failure("streams/one-line diagnostic/" + program, result,
                           program + ": two lines .yaml: cannot open: No such file or directory\n")
        result = subprocess.run([str(bin_dir / "fillwick")], cwd=tmp, input=b"",
                                env={"DEFAULT_ENV_FILE": broken}, capture_output=True)
        expect_failure("streams/one-line diagnostic/fillwick", result,
                       "cannot read env file 'two lines .yaml': No such file or directory\n")

        # No control character of a path reaches the terminal as it stands: a name holding
        # escape sequences is shown with them escaped, as a quoted value is.
        escapes = "\x1b[31mred\x1b]0;title\x07\u009b2J.yaml"
        shown = "\\x1b[31mred\\x1b]0;title\\x07\\xc2\\x9b2J.yaml"
        for program in PROGRAMS:
            expect_failure("streams/escape sequences in a path/" + program,
                           run([str(bin_dir / program), escapes], cwd=tmp),
                           program + ": " + shown + ": cannot open: No such file or directory\n")
        result = subprocess.run([str(bin_dir / "fillwick")], cwd=tmp, input=b"",
                                env={"DEFAULT_ENV_FILE": escapes}, capture_output=True)
        expect_failure("streams/escape sequences in a path/fillwick", result,
                       "cannot read env file '%s': No such file or directory\n" % shown)


def named(bin_dir, folder):
    if not INSTALL_FOLDER:
        sys.exit("VARDEL_NAMED_NETWORK_FOLDER is not set")
    if os.geteuid() != 0:
        print("SKIP named networks: binding a folder over %s needs root" % INSTALL_FOLDER)
        sys.exit(SKIP)
    os.makedirs(INSTALL_FOLDER, exist_ok=True)
    from named_cases import named_cases
    for name, program, config, expectation in named_cases(Path(folder), INSTALL_FOLDER):
        with tempfile.TemporaryDirectory() as tmp:
            Path(tmp, "config.yaml").write_text(config)
            result = run([str(bin_dir / program), "config.yaml"], cwd=tmp, named_folder=folder)
        if isinstance(expectation, bytes):
            expect_success("named/%s/%s" % (name, program), result, expectation)
        else:
            expect_failure("named/%s/%s" % (name, program), result,
                           "%s: %s\n" % (program, expectation))


# The network rules that every program reading the configuration shares, each case run on the
# generators and vardel-beacon alike, from examples/glamsterdam.yaml (which all four accept).
GLAMSTERDAM = (HERE.parent.parent / "examples" / "glamsterdam.yaml").read_text()
GLAMSTERDAM_START = 1767225600 + 60
GENERATORS_AND_BEACON = PROGRAMS + ("vardel-beacon",)
ORDER_RULE = ("the execution clients require fork times in the order shanghai, cancun, prague, "
              "osaka, bpo1 to bpo5, amsterdam, equal times allowed")
SAME_EPOCH_RULE = ("each BPO fork is an entry of the blob schedule, and consensus-specs' Fulu "
                   'says "There MUST NOT exist multiple blob schedule entries with the same '
                   'epoch value"')


def with_keys(text, changes):
    """`text` with each key of `changes` set to its value in place (appended when absent)."""
    lines = text.splitlines()
    for key, value in changes.items():
        at = next((i for i, line in enumerate(lines) if line.startswith(key + ":")), None)
        if at is None:
            lines.append("%s: %s" % (key, value))
        else:
            lines[at] = "%s: %s" % (key, value)
    return "\n".join(lines) + "\n"


def place(text, key):
    """config.yaml:line:column of the value of `key`, on a line of its own."""
    line = next(i for i, t in enumerate(text.splitlines(), 1) if t.startswith(key + ":"))
    return "config.yaml:%d:%d: %s" % (line, len(key) + 3, key)


def glamsterdam_time(epoch):
    return GLAMSTERDAM_START + epoch * 32 * 12


def order_case(name, changes, later, later_fork, later_time, earlier, earlier_fork, earlier_time):
    text = with_keys(GLAMSTERDAM, changes)
    return (name, GENERATORS_AND_BEACON, text, "%s: %s at %d would come before %s at %d (%s): %s" % (
        place(text, later), later_fork, later_time, earlier_fork, earlier_time,
        place(text, earlier), ORDER_RULE))


def network_cases():
    same_epoch = with_keys(GLAMSTERDAM, {"bpo1_fork_epoch": 2, "bpo2_fork_epoch": 2,
                                         "gloas_fork_epoch": 3})
    over_limit = with_keys(GLAMSTERDAM, {"max_blobs_per_block_bpo1": 4097})
    hoodi = with_keys(GLAMSTERDAM, {"chain_id": 560048})
    osaka_changed = with_keys(GLAMSTERDAM, {"max_blobs_per_block_osaka": 12})
    no_fraction = "".join(line + "\n" for line in GLAMSTERDAM.splitlines()
                          if not line.startswith("basefee_update_fraction_bpo2:"))
    return [
        # vardel-beacon writes no execution file, yet refuses what windrel's fork blocks refuse.
        ("osaka values differ", GENERATORS_AND_BEACON, osaka_changed,
         "%s differs from max_blobs_per_block_prague, the value in force before Fulu, which "
         "clients keep at Osaka; to change the blob schedule after Fulu, set bpo1_fork_epoch and "
         "its blob keys" % place(osaka_changed, "max_blobs_per_block_osaka")),
        ("a blob key missing", GENERATORS_AND_BEACON, no_fraction,
         "config.yaml: missing key basefee_update_fraction_bpo2"),
        order_case("prague before cancun", {"deneb_fork_epoch": 10, "electra_fork_epoch": 5},
                   "electra_fork_epoch", "prague", glamsterdam_time(5),
                   "deneb_fork_epoch", "cancun", glamsterdam_time(10)),
        order_case("amsterdam before bpo2", {"bpo2_fork_epoch": 2, "gloas_fork_epoch": 1},
                   "gloas_fork_epoch", "amsterdam", glamsterdam_time(1),
                   "bpo2_fork_epoch", "bpo2", glamsterdam_time(2)),
        order_case("amsterdam before bpo1",
                   {"bpo1_fork_epoch": 3, "bpo2_fork_epoch": "null", "gloas_fork_epoch": 2},
                   "gloas_fork_epoch", "amsterdam", glamsterdam_time(2),
                   "bpo1_fork_epoch", "bpo1", glamsterdam_time(3)),
        # The quoted zero is a time by the zero test: genesis + delay, after cancunTime 0.
        order_case("quoted capella zero beside deneb 0", {"capella_fork_epoch": '"0"'},
                   "deneb_fork_epoch", "cancun", 0,
                   "capella_fork_epoch", "shanghai", GLAMSTERDAM_START),
        ("two BPO forks at one epoch", GENERATORS_AND_BEACON, same_epoch,
         "%s: epoch 2 is also that of %s; %s" % (place(same_epoch, "bpo2_fork_epoch"),
                                                place(same_epoch, "bpo1_fork_epoch"),
                                                SAME_EPOCH_RULE)),
        ("BPO maximum above 4096", GENERATORS_AND_BEACON, over_limit,
         "%s: 4097 is above MAX_BLOB_COMMITMENTS_PER_BLOCK, 4096 in both presets: a block holds "
         "at most that many blob commitments, so the consensus clients refuse a larger blob "
         'schedule maximum (Lodestar: "exceeds limit 4096")'
         % place(over_limit, "max_blobs_per_block_bpo1")),
        ("named network", ("vardel-beacon",), hoodi,
         "%s: 560048 is hoodi, a named network whose consensus genesis (config.yaml, "
         "genesis.ssz) is published with it; vardel-beacon builds those of custom networks"
         % place(hoodi, "chain_id")),
    ]


def named_network_cases(folder):
    """Sepolia's published cancun time is after pragueTime 0: the file's time takes part."""
    text = with_keys(config_text({"chain_id": "11155111"}), {
        "genesis_delay": 60, "preset_base": "mainnet", "slot_duration_in_seconds": 12,
        "electra_fork_epoch": 0, "target_blobs_per_block_prague": 6,
        "max_blobs_per_block_prague": 9, "basefee_update_fraction_prague": 5007716})
    electra = place(text, "electra_fork_epoch")
    for program, file, key in (("quarnel", "besu_genesis.json", "config.cancunTime"),
                               ("ovalith", "chainspec.json", "params.eip4844TransitionTimestamp")):
        published = json.loads((Path(folder) / "sepolia" / file).read_text())
        container, time_key = key.split(".")
        cancun = published[container][time_key]
        cancun = int(cancun, 16) if isinstance(cancun, str) else cancun
        yield (program, text, "%s: prague at 0 would come before cancun at %d (%s/sepolia/%s: %s): %s"
               % (electra, cancun, INSTALL_FOLDER, file, key, ORDER_RULE))
    # Sepolia's Geth file has no blobSchedule, which fails before the order is compared.
    yield ("windrel", text, "%s/sepolia/genesis.json: config has no blobSchedule object or array "
           "(needed by electra_fork_epoch)" % INSTALL_FOLDER)


def run_config(bin_dir, program, text, tmp, named_folder=None):
    """`program` on config.yaml holding `text`; vardel-beacon writes into tmp/out."""
    Path(tmp, "config.yaml").write_text(text)
    argv = [str(bin_dir / program), "config.yaml"]
    if program == "vardel-beacon":
        argv.append(str(Path(tmp) / "out"))
    return run(argv, cwd=tmp, named_folder=named_folder)


def network_table(bin_dir, folder):
    with tempfile.TemporaryDirectory() as tmp:
        for program in GENERATORS_AND_BEACON:
            result = run_config(bin_dir, program, GLAMSTERDAM, tmp)
            check("network/glamsterdam accepted/" + program, result.returncode == 0,
                  "exit %d, stderr %r" % (result.returncode, result.stderr))
            shutil.rmtree(Path(tmp) / "out", ignore_errors=True)
        for name, programs, text, diagnostic in network_cases():
            for program in programs:
                result = run_config(bin_dir, program, text, tmp)
                label = "network/%s/%s" % (name, program)
                expect_failure(label, result, "%s: %s\n" % (program, diagnostic))
                if program == "vardel-beacon":
                    check(label + " writes nothing", not (Path(tmp) / "out").exists())
    if not (Path(folder).is_dir() and os.geteuid() == 0 and INSTALL_FOLDER):
        print("SKIP network/named: needs root, VARDEL_NAMED_NETWORK_FOLDER and %s" % folder)
        return
    os.makedirs(INSTALL_FOLDER, exist_ok=True)
    for program, text, diagnostic in named_network_cases(folder):
        with tempfile.TemporaryDirectory() as tmp:
            result = run_config(bin_dir, program, text, tmp, named_folder=folder)
        expect_failure("network/sepolia electra at 0/" + program, result,
                       "%s: %s\n" % (program, diagnostic))


def main():
    bin_dir, group = Path(sys.argv[1]), sys.argv[2]
    if group == "golden":
        golden(bin_dir)
    elif group == "failures":
        failure_table(bin_dir)
    elif group == "cli":
        cli(bin_dir)
    elif group == "streams":
        streams(bin_dir)
    elif group == "network":
        network_table(bin_dir, sys.argv[3])
    elif group == "named":
        if not Path(sys.argv[3]).is_dir():
            print("SKIP named networks: %s is absent" % sys.argv[3])
            sys.exit(SKIP)
        named(bin_dir, sys.argv[3])
    print("%d failed" % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
