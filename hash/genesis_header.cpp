#include "hash/genesis_header.hpp"

#include <gmpxx.h>

#include "hash/digest.hpp"
#include "hash/rlp.hpp"
#include "hash/trie.hpp"

namespace vardel::hash {
namespace {

constexpr std::size_t HASH_SIZE = 32;
constexpr std::size_t ADDRESS_SIZE = 20;
constexpr std::size_t BLOOM_SIZE = 256;
constexpr std::size_t WORD_BYTES = 8;
constexpr std::size_t BIG_BYTES = 32;
constexpr unsigned long DEFAULT_BASE_FEE = 1'000'000'000;

constexpr std::string_view LONDON_ABSENT = "London is not active at block 0";
constexpr std::string_view SHANGHAI_ABSENT = "Shanghai is not active at the genesis timestamp";
constexpr std::string_view CANCUN_ABSENT = "Cancun is not active at the genesis timestamp";
constexpr std::string_view PRAGUE_ABSENT = "Prague is not active at the genesis timestamp";
constexpr std::string_view AMSTERDAM_ABSENT = "Amsterdam is not active at the genesis timestamp";

/// Reads the members of one object, each by the rule of its field.
class HeaderSource {
public:
    HeaderSource(JsonNode object, const Place& place, const Readers& readers)
        : object_(object), place_(place), readers_(readers) {}

    std::optional<JsonNode> find(std::string_view name) const {
        return find_field(object_, name, place_);
    }
    Bytes fixed(std::string_view name, std::size_t size) const {
        const auto node = find(name);
        return node ? read_fixed_hex(*node, Place(place_, name), size) : Bytes(size, '\0');
    }
    /// The number `name` as every client reads it; none when the file does not give it.
    std::optional<Bytes> given(std::string_view name, FieldKind kind, std::size_t max_bytes) const {
        const auto node = find(name);
        if (!node) return std::nullopt;
        const Place at(place_, name);
        const Reading reading = agreed_reading(WrittenValue::of(*node), kind, readers_.clients,
                                               readers_.file, "the header", name, at);
        return checked_quantity(reading.number, at, max_bytes);
    }
    Bytes quantity(std::string_view name, FieldKind kind, std::size_t max_bytes) const {
        return given(name, kind, max_bytes).value_or(Bytes());
    }
    Bytes needed(std::string_view name, FieldKind kind, std::size_t max_bytes) const {
        auto value = given(name, kind, max_bytes);
        if (!value)
            place_.fail("has no " + std::string(name) +
                        " (clients fill in a missing one differently)");
        return std::move(*value);
    }
    Bytes data(std::string_view name) const {
        const auto node = find(name);
        return node ? read_hex_data(*node, Place(place_, name)) : Bytes();
    }

private:
    JsonNode object_;
    const Place& place_;
    const Readers& readers_;
};

mpz_class integer_of(const Bytes& bytes) {
    mpz_class n;
    if (!bytes.empty()) mpz_import(n.get_mpz_t(), bytes.size(), 1, 1, 1, 0, bytes.data());
    return n;
}

Bytes left_padded(Bytes bytes, std::size_t size) {
    bytes.insert(0, size - bytes.size(), '\0');
    return bytes;
}

HeaderField field(std::string_view name, Bytes value) {
    return {name, false, std::move(value), {}};
}

HeaderField quantity_field(std::string_view name, Bytes value) {
    return {name, true, std::move(value), {}};
}

/// A field that is in the header only when its fork is active at genesis.
HeaderField fork_field(std::string_view name, bool quantity, bool active, Bytes value,
                       std::string_view absent_because) {
    if (!active) return {name, quantity, std::nullopt, absent_because};
    return {name, quantity, std::move(value), {}};
}

}  // namespace

Header read_genesis_header(JsonNode values, const Place& values_place, const Schedule& schedule,
                           const HeaderLayout& layout, const Bytes& state_root,
                           const Readers& readers) {
    const HeaderSource header(values, values_place, readers);

    // Mix hash and nonce: beside the other values, or in a chainspec's seal.ethereum. A
    // chainspec without them has zero ones, as a Geth file without them has.
    const Place seal_place(values_place, layout.seal.value_or(""));
    const Place ethereum_place(seal_place, "ethereum");
    std::optional<HeaderSource> ethereum;
    if (layout.seal) {
        const auto seal_node = header.find(*layout.seal);
        const auto ethereum_node =
            seal_node ? find_field(need_object(*seal_node, seal_place), "ethereum", seal_place)
                      : std::nullopt;
        if (ethereum_node)
            ethereum.emplace(need_object(*ethereum_node, ethereum_place), ethereum_place, readers);
    }
    const HeaderSource* seal = layout.seal ? (ethereum ? &*ethereum : nullptr) : &header;

    Bytes difficulty = header.needed("difficulty", FieldKind::header_word, BIG_BYTES);
    Bytes gas_limit = header.needed("gasLimit", FieldKind::header_number, WORD_BYTES);
    Bytes timestamp = header.quantity("timestamp", FieldKind::header_number, WORD_BYTES);
    const mpz_class moment = integer_of(timestamp);
    Bytes mix_hash = seal ? seal->fixed("mixHash", HASH_SIZE) : Bytes(HASH_SIZE, '\0');
    Bytes nonce = seal ? seal->quantity("nonce", FieldKind::header_word, WORD_BYTES) : Bytes();

    const bool london = schedule.active_at(Fork::london, 0);
    const bool shanghai = schedule.active_at(Fork::shanghai, moment);
    const bool cancun = schedule.active_at(Fork::cancun, moment);
    const bool prague = schedule.active_at(Fork::prague, moment);
    const bool amsterdam = schedule.active_at(Fork::amsterdam, moment);

    Header fields;
    fields.push_back(field("parentHash", header.fixed("parentHash", HASH_SIZE)));
    fields.push_back(field("ommersHash", keccak_256(rlp::encode_list({}))));
    fields.push_back(field("coinbase", header.fixed(layout.coinbase, ADDRESS_SIZE)));
    fields.push_back(field("stateRoot", state_root));
    fields.push_back(field("transactionsRoot", empty_trie_root()));
    fields.push_back(field("receiptsRoot", empty_trie_root()));
    fields.push_back(field("logsBloom", Bytes(BLOOM_SIZE, '\0')));
    fields.push_back(quantity_field("difficulty", std::move(difficulty)));
    fields.push_back(quantity_field("number", {}));
    fields.push_back(quantity_field("gasLimit", std::move(gas_limit)));
    fields.push_back(quantity_field("gasUsed", {}));
    fields.push_back(quantity_field("timestamp", std::move(timestamp)));
    fields.push_back(field("extraData", header.data("extraData")));
    fields.push_back(field("mixHash", std::move(mix_hash)));
    fields.push_back(field("nonce", left_padded(std::move(nonce), WORD_BYTES)));
    fields.push_back(fork_field("baseFeePerGas", true, london,
                                header.given("baseFeePerGas", FieldKind::header_number, BIG_BYTES)
                                    .value_or(rlp::integer_bytes(DEFAULT_BASE_FEE)),
                                LONDON_ABSENT));
    fields.push_back(
        fork_field("withdrawalsRoot", false, shanghai, empty_trie_root(), SHANGHAI_ABSENT));
    fields.push_back(fork_field("blobGasUsed", true, cancun,
                                header.quantity("blobGasUsed", FieldKind::header_word, WORD_BYTES),
                                CANCUN_ABSENT));
    fields.push_back(fork_field(
        "excessBlobGas", true, cancun,
        header.quantity("excessBlobGas", FieldKind::header_word, WORD_BYTES), CANCUN_ABSENT));
    fields.push_back(
        fork_field("parentBeaconBlockRoot", false, cancun, Bytes(HASH_SIZE, '\0'), CANCUN_ABSENT));
    fields.push_back(fork_field("requestsHash", false, prague, sha_256({}), PRAGUE_ABSENT));
    // EIP-7928 and EIP-7843 (in Review), as Geth v1.17.4 and later build the header: the hash of
    // the empty block access list, and the slot number given in the file, else 0 (Geth's
    // core/genesis.go, Besu's GenesisState, Nethermind's ChainSpecLoader). Besu reads the slot
    // number as hex, as it reads the header's words.
    fields.push_back(fork_field("blockAccessListHash", false, amsterdam,
                                keccak_256(rlp::encode_list({})), AMSTERDAM_ABSENT));
    fields.push_back(fork_field("slotNumber", true, amsterdam,
                                header.quantity("slotNumber", FieldKind::header_word, WORD_BYTES),
                                AMSTERDAM_ABSENT));
    return fields;
}

mpz_class header_timestamp(const Header& header) {
    for (const HeaderField& field : header)
        if (field.name == "timestamp" && field.value) return integer_of(*field.value);
    return 0;
}

Bytes block_hash(const Header& header) {
    Bytes payload;
    for (const HeaderField& field : header)
        if (field.value) rlp::append_bytes(payload, *field.value);
    return keccak_256(rlp::encode_list(payload));
}

std::string field_text(const HeaderField& field) {
    if (!field.value) return "absent (" + std::string(field.absent_because) + ")";
    return field.quantity ? quantity_text(*field.value) : hex_text(*field.value);
}

}  // namespace vardel::hash
