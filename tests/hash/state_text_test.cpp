// The one-pass reading of a file's accounts against the reading of its document: for every
// form an account container takes, a file read from disk (which goes through the one pass
// where it can) gives what the same text gives through the document, or fails with the same
// message; and the one pass takes the forms of large allocations itself.
#include "core/execution/state_text.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hash/genesis.hpp"
#include "tests/support/failure_of.hpp"
#include "tests/support/temp_folder.hpp"

namespace vardel::hash {
namespace {

// The addresses have 40 hex digits (20 bytes) and differ in the last byte, so A sorts before B.
// SLOT is written at its full 64 digits, while other cases use short forms such as 0x02.
const std::string A = "0x" + std::string(38, '0') + "aa";
const std::string B = "0x" + std::string(38, '0') + "bb";
const std::string SLOT = "0x" + std::string(63, '0') + "1";

// `after` lands between the accounts and the closing brace, which lets a case break the text
// beyond the container while the container itself stays whole.
std::string geth(std::string_view alloc, std::string_view after = "") {
    return R"({"config": {"chainId": 1, "shanghaiTime": 0}, "difficulty": "0x1",)"
           R"( "gasLimit": "0x1c9c380", "alloc": )" +
           std::string(alloc) + std::string(after) + "}\n";
}

// Here the accounts stand beside "genesis" under the key "accounts", whereas geth() puts them
// under "alloc".
std::string chainspec(std::string_view accounts) {
    return R"({"engine": {}, "params": {}, "genesis": {"difficulty": "0x1", "gasLimit": "0x1"},)"
           R"( "accounts": )" +
           std::string(accounts) + "}";
}

// Empty `members` gives an account with no fields, `{}`, as the second account of "white space"
// has.
std::string account(std::string_view address, std::string_view members) {
    return "\"" + std::string(address) + "\": {" + std::string(members) + "}";
}

/// What a reading gives, or its failure: the summary of every field the program prints or
/// compares.
std::string outcome(const std::function<Genesis()>& read) {
    std::string text;
    // The reading and the building of the summary both run inside the lambda, so a failure in
    // either turns into text and two readings can be compared as plain strings.
    const std::string failure = test::failure_of([&] {
        const Genesis genesis = read();
        text = std::string(genesis.format) + " " + hex_text(genesis.block_hash) + " " +
               hex_text(genesis.state.root) + " " + std::to_string(genesis.state.accounts.size());
        // The walk goes through in_address_order, so the comparison does not hang on the order in
        // which the accounts were stored.
        for (std::size_t i = 0; i < genesis.state.by_address.size(); ++i) {
            const execution::Account& a = genesis.state.in_address_order(i);
            text += "\n" + hex_text(a.address) + " " + hex_text(a.nonce) + " " +
                    hex_text(a.balance) + " " + hex_text(a.code_hash) + " " +
                    hex_text(a.storage_root);
            // The slots are listed beside the storage root, so a difference in the slots held is
            // seen even when the roots agree.
            for (const execution::StorageSlot& s : a.storage)
                text.append(" ").append(hex_text(s.slot)).append("=").append(hex_text(s.value));
        }
        text += "\n" + genesis.note;
    });
    // The prefix keeps a message from passing for a summary. Messages are compared whole, so both
    // readings must fail in the same words, not merely both fail.
    return failure == "no failure" ? text : "failure: " + failure;
}

// One table serves both tests. `one_pass` being false does not mean that the text is refused: it
// says that read_state_text gives no result for it, and what the text then means is settled by the
// reading of the document.
struct Case {
    std::string_view name;
    std::string text;
    bool one_pass;  ///< Whether the one pass reads it itself.
};

std::vector<Case> cases() {
    const std::string plain = account(A, R"("balance": "0x10", "nonce": "0x1", "code": "0x6001")");
    return {
        {"plain", geth("{" + plain + ", " + account(B, R"("balance": "0x0")") + "}"), true},
        {"empty", geth("{}"), true},
        {"storage",
         geth("{" + account(A, R"("storage": {")" + SLOT + R"(": "0x05", "0x02": "0x00"})") + "}"),
         true},
        {"decimal and odd hex",
         geth("{" + account(A, R"("balance": "1000", "nonce": "0x0001")") + "}"), true},
        {"capital keys", geth("{" + account(A, R"("Balance": "0x1", "NONCE": "0x2")") + "}"), true},
        {"other members",
         geth(
             "{" +
             account(
                 A,
                 R"("balance": "1", "meta": {"label": "Zürich 🚀", "w": [0.5, -1.25e-3, 123456789012345678901234567890, 1e400, -0, true, false, null]})") +
             "}"),
         true},
        {"white space",
         geth("{\r\n\t" + account(A, "\"balance\" :\t\"1\" ") + " , " + account(B, "") + "\n}"),
         true},
        {"capital alloc",
         R"({"config": {"chainId": 1}, "difficulty": "0x1", "gasLimit": "0x1", "ALLOC": {)" +
             account(A, R"("balance": "1")") + "}}",
         true},
        {"chainspec",
         chainspec(
             "{" + account(A, R"("balance": "0x1")") + ", " +
             account(B,
                     R"("builtin": {"name": "ecrecover", "pricing": {"linear": {"base": 3000}}})") +
             "}"),
         true},
        {"chainspec builtin with balance",
         chainspec("{" + account(B, R"("builtin": {"name": "x"}, "balance": "0x1")") + "}"), true},
        {"bad balance", geth("{" + account(A, R"("balance": "0xzz")") + "}"), false},
        {"two readings", geth("{" + account(A, R"("balance": "0x")") + "}"), false},
        {"nonce too large", geth("{" + account(A, R"("nonce": "0x10000000000000000")") + "}"),
         false},
        {"bad address", geth(R"({"0x12": {}})"), false},
        {"repeated address",
         geth("{" + account(A, R"("balance": "1")") + ", " +
              account("0x" + std::string(38, '0') + "AA", R"("balance": "2")") + "}"),
         false},
        {"repeated key",
         geth("{" + account(A, R"("balance": "1")") + ", " + account(A, R"("balance": "2")") + "}"),
         false},
        {"repeated slot",
         geth("{" + account(A, R"("storage": {"0x01": "0x1", "0x0001": "0x2"})") + "}"), false},
        {"repeated member", geth("{" + account(A, R"("balance": "1", "balance": "2")") + "}"),
         false},
        {"member in two cases", geth("{" + account(A, R"("balance": "1", "BALANCE": "2")") + "}"),
         false},
        {"null balance", geth("{" + account(A, R"("balance": null, "nonce": "0x1")") + "}"), false},
        {"integer balance", geth("{" + account(A, R"("balance": 12)") + "}"), false},
        {"integer slot value", geth("{" + account(A, R"("storage": {"0x01": 5})") + "}"), false},
        {"escaped key", geth(R"({"0x\u0030)" + A.substr(3) + R"(": {"balance": "1"}})"), false},
        {"escaped value", geth("{" + account(A, R"("balance": "\u0031")") + "}"), false},
        {"escaped other member", geth("{" + account(A, R"("balance": "1", "x": "\"")") + "}"),
         false},
        {"escaped top-level key",
         R"({"config": {"chainId": 1}, "difficulty": "0x1", "gasLimit": "0x1", "\u0061lloc": {}})",
         false},
        {"NaN", geth("{" + account(A, R"("x": NaN)") + "}"), false},
        {"deep",
         geth("{" + account(A, "\"x\": " + std::string(100, '[') + std::string(100, ']')) + "}"),
         false},
        {"two containers", R"({"config": {}, "alloc": {}, "Alloc": {}})", false},
        {"alloc and accounts",
         R"({"config": {}, "alloc": {}, "engine": {}, "params": {}, "accounts": {}})", false},
        {"alloc not an object", geth("[]"), false},
        {"no alloc", R"({"config": {}})", false},
        {"syntax error inside", geth("{" + account(A, R"("balance": "1",)") + "}"), false},
        {"syntax error after", geth("{}", ", \"x\": tru"), true},
        {"trailing text", geth("{}") + "x", true},
        {"control character", geth("{" + account(A, "\"balance\": \"1\t\"") + "}"), false},
        {"invalid UTF-8", geth("{" + account(A, "\"x\": \"\xc3\x28\"") + "}"), false},
        {"NUL byte", geth("{" + account(A, std::string("\"x\": \"a\0b\"", 10)) + "}"), false},
        {"byte-order mark", "\xef\xbb\xbf" + geth("{}"), false},
        {"not an object", "[1]", false},
    };
}

TEST(StateText, ReadsAsTheDocumentDoes) {
    const test::TempFolder folder;
    for (const Case& c : cases()) {
        // The path also goes to the text reading as its name, so that messages which name their
        // source can match.
        const std::string path = folder.write("genesis.json", c.text);
        // Both settings are tried, and each is compared with the same setting of the other
        // reading, not with the other setting.
        for (const Slots slots : {Slots::dropped, Slots::kept}) {
            EXPECT_EQ(outcome([&] { return read_genesis(path, slots); }),
                      outcome([&] { return read_genesis_text(c.text, path, slots); }))
                << c.name;
        }
    }
}

// The test above cannot tell which way a file was read: a one pass that declined everything would
// still pass it through the document. This one pins which forms are taken directly, so a lost fast
// path shows.
TEST(StateText, TakesThePlainFormsItself) {
    for (const Case& c : cases()) {
        // The zero bytes that the reader of a file puts after its text.
        const std::string padded = c.text + std::string(execution::STATE_TEXT_PADDING, '\0');
        // The view stops at the end of the text, so the zero bytes after it can be read but are
        // not part of it. It points into `padded`, which must outlive the call.
        const std::string_view text(padded.data(), c.text.size());
        // Declining is an empty result, not an exception: a throw here would fail the test even
        // for the broken texts.
        EXPECT_EQ(read_state_text(text, execution::Place("genesis.json"), Slots::kept).has_value(),
                  c.one_pass)
            << c.name;
    }
}

}  // namespace
}  // namespace vardel::hash
