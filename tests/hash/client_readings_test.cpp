// The table of client readings against the shared cases of tests/hash/client_readings.json,
// which the EthereumJS check's own table must also give.
#include "core/execution/client_readings.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "core/execution/json_source.hpp"

namespace vardel::execution {
namespace {

constexpr Client CLIENTS[] = {Client::geth, Client::besu, Client::nethermind};
constexpr Client GETH_FORMAT[] = {Client::geth, Client::besu};
constexpr Client CHAINSPEC_FORMAT[] = {Client::nethermind};

FieldKind kind_named(std::string_view name) {
    if (name == "balance") return FieldKind::balance;
    if (name == "nonce") return FieldKind::nonce;
    if (name == "storage_key") return FieldKind::storage_key;
    if (name == "storage_value") return FieldKind::storage_value;
    if (name == "code") return FieldKind::code;
    ADD_FAILURE() << "unknown kind " << name;
    return FieldKind::balance;
}

std::string text_of(const Reading& reading, FieldKind kind) {
    if (!reading.read) return "null";
    if (kind == FieldKind::code) return hex_text(reading.bytes);
    return reading_text(reading, kind);
}

std::optional<JsonNode> member(JsonNode object, std::string_view name) {
    for (const JsonMember m : object.members())
        if (m.key == name) return m.value;
    return std::nullopt;
}

TEST(ClientReadings, GiveTheSharedCases) {
    const JsonDocument cases =
        JsonDocument::read(VARDEL_SOURCE_DIR "/tests/hash/client_readings.json");
    const JsonNode list = *member(cases.root(), "cases");
    ASSERT_GT(list.element_count(), 0U);
    for (std::size_t i = 0; i < list.element_count(); ++i) {
        const JsonNode entry = list.element(i);
        const FieldKind kind = kind_named(member(entry, "kind")->text());
        const WrittenValue written = WrittenValue::of(*member(entry, "written"));
        for (const Client client : CLIENTS) {
            const JsonNode expected = *member(entry, client_name(client));
            const std::string want = expected.is_null() ? "null" : std::string(expected.text());
            EXPECT_EQ(text_of(read_by(reading_rule(client, kind), written), kind), want)
                << client_name(client) << " reading " << written.shown() << " as case " << i;
        }
        // The shortcut for plain hex gives what each client of a format reads, or stands aside.
        for (const std::span<const Client> format :
             {std::span<const Client>(GETH_FORMAT), std::span<const Client>(CHAINSPEC_FORMAT)}) {
            Bytes plain;
            if (written.kind != json::Kind::string ||
                !read_plain_hex(written.text, kind, format, plain))
                continue;
            mpz_class number;
            mpz_import(number.get_mpz_t(), plain.size(), 1, 1, 1, 0, plain.data());
            for (const Client client : format) {
                const Reading reading = read_by(reading_rule(client, kind), written);
                EXPECT_TRUE(reading.read && (kind == FieldKind::code ? reading.bytes == plain
                                                                     : reading.number == number))
                    << client_name(client) << " reading " << written.shown() << " as case " << i;
            }
        }
    }
}

TEST(ClientReadings, HeaderNumbersByTheirOwnRules) {
    struct Case {
        FieldKind kind;
        const char* text;
        const char* geth;
        const char* besu;
    };
    // Besu reads timestamp, gas limit and base fee with Long.decode (a leading 0 is octal, "#"
    // hex), and difficulty, nonce and blob gas as hex.
    const Case cases[] = {
        {FieldKind::header_number, "010", "10", "8"},
        {FieldKind::header_number, "#ff", "unreadable", "255"},
        {FieldKind::header_number, "0X10", "16", "16"},
        {FieldKind::header_word, "10", "10", "16"},
        {FieldKind::header_word, "0x10", "16", "16"},
    };
    for (const Case& c : cases) {
        const WrittenValue written{json::Kind::string, c.text};
        EXPECT_EQ(reading_text(read_by(reading_rule(Client::geth, c.kind), written), c.kind),
                  c.geth)
            << c.text;
        EXPECT_EQ(reading_text(read_by(reading_rule(Client::besu, c.kind), written), c.kind),
                  c.besu)
            << c.text;
    }
}

}  // namespace
}  // namespace vardel::execution
