#!/usr/bin/env python3
"""End-to-end check that no diagnostic shows a secret.

  secrets_e2e.py BIN_DIR

Each case feeds ovalith, quarnel and windrel a configuration that fails while a mnemonic or a
secretKey is in it, and checks: exit status 1, nothing on standard output, one line on standard
error that says what failed, and on it no word of the phrase and no 8 consecutive hex digits of
the key.
"""
import sys
import tempfile
from pathlib import Path

from run_e2e import PROGRAMS, check, config_text, failure_problem, failures, run

# A valid BIP-39 phrase whose words no message text holds, and a 32-byte key.
PHRASE = "legal winner thank year wave sausage worth useful legal winner thank yellow"
WORDS = PHRASE.split()
KEY = "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318"
FOREIGN_WORD = "abaisser"  # from the French BIP-39 list

SECRET_WORDS = {w for w in WORDS + [FOREIGN_WORD] if len(w) >= 3}
KEY_PIECES = {KEY[i:i + 8] for i in range(len(KEY) - 7)}

PREMINE = "{\"m/44'/60'/0'/0/0\": 1ETH}"


def with_mnemonic(value, premine=PREMINE):
    return config_text({"el_premine": premine, "mnemonic": value})


def with_entry(entry):
    return config_text({"el_premine_addrs": '{"0x01": %s}' % entry})


def anchored_mnemonic(changes, premine="{}"):
    """The phrase anchored as &m under mnemonic, then the base keys with `changes`."""
    return 'mnemonic: &m "%s"\n' % PHRASE + config_text(dict({"el_premine": premine}, **changes))


def anchored_key(changes):
    """An account whose secretKey is anchored as &s, then the base keys with `changes`."""
    entry = '{"0x01": {balance: "1", secretKey: &s "0x%s"}}' % KEY
    return "additional_preloaded_contracts: %s\n" % entry + config_text(
        dict({"additional_preloaded_contracts": None}, **changes))


def phrase_with(position, word):
    words = list(WORDS)
    words[position] = word
    return " ".join(words)


# (name, configuration text, text the diagnostic must hold: it shows the intended failure)
CASES = [
    # Tags that the text does not fit, refused while the file is read.
    ("mnemonic tagged !!int", with_mnemonic("!!int " + PHRASE), "tag"),
    ("mnemonic tagged !!float", with_mnemonic("!!float " + PHRASE), "tag"),
    ("mnemonic tagged !!bool", with_mnemonic("!!bool " + PHRASE), "tag"),
    ("mnemonic tagged !!null", with_mnemonic("!!null " + PHRASE), "tag"),
    ("secretKey tagged !!int", with_entry('{balance: "1", secretKey: !!int %s}' % KEY), "tag"),
    ("secretKey tagged !!float", with_entry('{balance: "1", secretKey: !!float 0x%s}' % KEY),
     "tag"),
    ("secretKey tagged !!bool", with_entry('{balance: "1", secretKey: !!bool 0x%s}' % KEY),
     "tag"),
    ("secretKey tagged !!null", with_entry('{balance: "1", secretKey: !!null "0x%s"}' % KEY),
     "tag"),
    # Repeated keys, refused while the file is read.
    ("mnemonic key repeated", with_mnemonic(PHRASE) + "mnemonic: %s\n" % PHRASE,
     'repeated key "mnemonic"'),
    ("secretKey key repeated",
     with_entry('{balance: "1", secretKey: "0x%s", secretKey: "0x%s"}' % (KEY, KEY)),
     'repeated key "secretKey"'),
    ("mnemonic a mapping that repeats a word",
     with_mnemonic("{%s}" % ", ".join("%s: %d" % (w, i) for i, w in enumerate(WORDS))),
     "repeated key"),
    ("secretKey a mapping that repeats its key",
     with_entry('{balance: "1", secretKey: {"0x%s": 1, "0x%s": 2}}' % (KEY, KEY)),
     "repeated key"),
    # Malformed YAML inside the secret.
    ("mnemonic with a bad escape", with_mnemonic('"legal winner \\q %s"' % PHRASE), "escape"),
    ("secretKey with a bad escape", with_entry('{balance: "1", secretKey: "0x%s\\q"}' % KEY),
     "escape"),
    # The mnemonic refused by the premine step.
    ("mnemonic a sequence of words", with_mnemonic("[%s]" % ", ".join(WORDS)), "sequence"),
    ("mnemonic a mapping of words",
     with_mnemonic("{%s}" % ", ".join("%s: %d" % (w, i) for i, w in enumerate(WORDS[:8]))),
     "mapping"),
    ("bad checksum", with_mnemonic(phrase_with(11, "thank")), "checksum"),
    ("word of another list", with_mnemonic(phrase_with(4, FOREIGN_WORD)), "word 5"),
    ("13 words", with_mnemonic(PHRASE + " yellow"), "13 words"),
    ("11 words", with_mnemonic(" ".join(WORDS[:11])), "11 words"),
    ("uppercase words", with_mnemonic(PHRASE.upper()), "lowercase"),
    ("capitalised word", with_mnemonic(phrase_with(2, "Thank")), "lowercase"),
    ("mnemonic on two lines", with_mnemonic("'%s\n  %s'" % (PHRASE, FOREIGN_WORD)), "13 words"),
    ("valid mnemonic, bad path", with_mnemonic(PHRASE, "{\"m/44'/60'/x\": 1ETH}"),
     "m/44'/60'/x"),
    # An entry with a secretKey that fails.
    ("secretKey in an entry without balance", with_entry('{secretKey: "0x%s"}' % KEY), "balance"),
    ("secretKey in an entry whose balance is a number",
     with_entry('{balance: 1000, secretKey: "0x%s"}' % KEY), "balance must be a string"),
    ("secretKey that contains itself",
     with_entry('{balance: "1", secretKey: &k ["0x%s", *k]}' % KEY), "contains itself"),
    ("secretKey with a sequence as key",
     with_entry('{balance: "1", secretKey: {? ["0x%s"] : 1}}' % KEY), "JSON object key"),
    # A secret stays one through anchors and aliases: as a value, as a key and as a path.
    ("mnemonic alias as chain_id", anchored_mnemonic({"chain_id": "*m"}),
     "cannot convert a string to an integer"),
    ("mnemonic alias as a repeated key",
     anchored_mnemonic({"el_premine_addrs": '{*m : "1", *m : "2"}'}), "repeated key a string"),
    ("mnemonic alias as a derivation path", anchored_mnemonic({}, '{*m : 1ETH}'),
     "derivation path (a secret) is malformed"),
    ("secretKey alias as an account key",
     anchored_key({"el_premine_addrs": "{*s : 5}"}), "el_premine_addrs: must be a balance text"),
    ("secretKey alias as genesis_gaslimit", anchored_key({"genesis_gaslimit": "*s"}),
     "cannot convert a string to an integer"),
    # Anchored elsewhere first, it becomes a secret once aliased under mnemonic, even when a
    # failure comes earlier in the file.
    ("phrase anchored before mnemonic",
     'phrase: &m "%s"\n' % PHRASE + config_text({"chain_id": "*m", "mnemonic": "*m"}),
     "cannot convert a string to an integer"),
    ("repeated key before the mnemonic alias",
     'phrase: &m "%s"\nkeys: {*m : 1, *m : 2}\n' % PHRASE + config_text({"mnemonic": "*m"}),
     "repeated key a string"),
    # A sequence aliased under secretKey from inside itself: what it held before the alias is
    # part of the secret too.
    ("item of a sequence made secret from inside",
     'held: &x [&w "0x%s", {secretKey: *x}]\n' % KEY + config_text({"genesis_gaslimit": "*w"}),
     "cannot convert a string to an integer"),
    # A secret key repeated by the same text written out: the message shows neither, whichever
    # of the two comes first.
    ("mnemonic alias, then its text, as keys",
     anchored_mnemonic({"el_premine_addrs": '{*m : "1", "%s": "2"}' % PHRASE}),
     "repeated key a string"),
    ("phrase text, then the mnemonic alias, as keys",
     anchored_mnemonic({"el_premine_addrs": '{"%s": "1", *m : "2"}' % PHRASE}),
     "repeated key a string"),
    ("secretKey alias, then its text, as keys",
     anchored_key({"el_premine_addrs": '{? *s : "1", "0x%s": "2"}' % KEY}),
     "repeated key a string"),
    ("key text, then the secretKey alias, as keys",
     anchored_key({"el_premine_addrs": '{"0x%s": "1", ? *s : "2"}' % KEY}),
     "repeated key a string"),
    ("secretKey alias, then its text, as storage keys",
     anchored_key({"el_premine_addrs":
                   '{"0x02": {balance: "1", storage: {? *s : "1", "0x%s": "2"}}}' % KEY}),
     "repeated key a string"),
    ("key text, then the secretKey alias, as storage keys",
     anchored_key({"el_premine_addrs":
                   '{"0x02": {balance: "1", storage: {"0x%s": "1", ? *s : "2"}}}' % KEY}),
     "repeated key a string"),
    ("alias into a mnemonic mapping, then its text, as keys",
     'mnemonic: {phrase: &m "%s"}\n' % PHRASE + config_text(
         {"el_premine_addrs": '{*m : "1", "%s": "2"}' % PHRASE}), "repeated key a string"),
    ("text, then an alias into a mnemonic mapping, as keys",
     'mnemonic: {phrase: &m "%s"}\n' % PHRASE + config_text(
         {"el_premine_addrs": '{"%s": "1", *m : "2"}' % PHRASE}), "repeated key a string"),
    ("anchored text, then the same text, as keys before a syntax error",
     'keys: {&k "%s" : 1, "%s" : 2}\nbad: ]\nmnemonic: *k\n' % (PHRASE, PHRASE),
     "repeated key a string"),
    ("repeated key before a syntax error",
     'phrase: &m "%s"\nkeys: {*m : 1, *m : 2}\nbad: [\n' % PHRASE, "repeated key a string"),
]


def shown_secrets(err):
    lowered = err.lower()
    shown = sorted(w for w in SECRET_WORDS if w in lowered)
    pieces = sum(1 for p in KEY_PIECES if p in lowered)
    return shown + (["%d pieces of the key" % pieces] if pieces else [])


def expect_silent_failure(name, result, needle):
    problem = failure_problem(result)
    if problem:
        return check(name, False, problem)
    err = result.stderr.decode("utf-8", "replace")
    shown = shown_secrets(err)
    if shown:
        return check(name, False, "stderr %r shows %s" % (err, ", ".join(shown)))
    check(name, needle in err, "stderr %r lacks %r" % (err, needle))


def main():
    bin_dir = Path(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        config = Path(tmp) / "config.yaml"
        for name, text, needle in CASES:
            config.write_text(text)
            for program in PROGRAMS:
                result = run([str(bin_dir / program), "config.yaml"], cwd=tmp)
                expect_silent_failure("secrets/%s/%s" % (name, program), result, needle)
    print("%d failed" % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
