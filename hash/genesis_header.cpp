/*
 * Turns the JSON values of a genesis file into a typed block header, and prints header fields for
 * diagnostics. A HeaderSource wraps one JSON object and reads its members by name; a second one
 * may wrap the nested object that holds mix hash and nonce. The values are collected in a fixed
 * order, the schedule is asked which forks are active, and both go to genesis_block_header with
 * the state root. Difficulty and gas limit must be present.
 */
#include "hash/genesis_header.hpp"

#include <gmpxx.h>

#include <algorithm>
#include <cstdint>

#include "core/execution/client_readings.hpp"

namespace vardel::hash {
namespace {

using execution::FieldKind;
using execution::word_of;
using execution::WrittenValue;

constexpr std::size_t HASH_SIZE = 32;
constexpr std::size_t ADDRESS_SIZE = 20;
// The most bytes a quantity may take: 8 for one that goes through word_of or into the nonce, 32
// for a Uint256.
constexpr std::size_t WORD_BYTES = 8;
constexpr std::size_t BIG_BYTES = 32;

/// Reads the members of one object, each by the rule of its field.
class HeaderSource {
public:
    HeaderSource(JsonNode object, const Place& place, const Readers& readers)
        : object_(object), place_(place), readers_(readers) {}

    std::optional<JsonNode> find(std::string_view name) const {
        return find_field(object_, name, place_);
    }
    template <std::size_t N>
    std::array<std::uint8_t, N> fixed(std::string_view name) const {
        // Zeroed first, so an absent member reads as all zeros and a value of fewer than N bytes
        // would be padded on the left.
        std::array<std::uint8_t, N> out{};
        if (const auto node = find(name))
            copy_right_aligned(execution::read_fixed_hex(*node, Place(place_, name), N), out);
        return out;
    }
    /// The number `name` as every client reads it; none when the file does not give it.
    std::optional<Bytes> given(std::string_view name, FieldKind kind, std::size_t max_bytes) const {
        const auto node = find(name);
        if (!node) return std::nullopt;
        return agreed_header_quantity(WrittenValue::of(*node), kind, name, Place(place_, name),
                                      readers_, max_bytes);
    }
    // An absent member gives empty bytes, which stand for zero; needed() is for the members where
    // that default must not be assumed.
    Bytes quantity(std::string_view name, FieldKind kind, std::size_t max_bytes) const {
        return given(name, kind, max_bytes).value_or(Bytes());
    }
    Bytes needed(std::string_view name, FieldKind kind, std::size_t max_bytes) const {
        auto value = given(name, kind, max_bytes);
        // Fails at the enclosing object's place, since there is no member to point to.
        if (!value)
            place_.fail("has no " + std::string(name) +
                        " (clients fill in a missing one differently)");
        return std::move(*value);
    }
    Bytes data(std::string_view name) const {
        const auto node = find(name);
        return node ? execution::read_hex_data(*node, Place(place_, name)) : Bytes();
    }

    /// `bytes` (at most N) at the end of `out`, as a quantity's bytes stand in a word.
    template <std::size_t N>
    static void copy_right_aligned(std::string_view bytes, std::array<std::uint8_t, N>& out) {
        // Counts back from the end: 2 bytes copied into an array of 8 land at indexes 6 and 7. The
        // bytes before them keep what they held, so callers pass a zeroed array, and more than N
        // bytes would start in front of it.
        std::copy(bytes.begin(), bytes.end(),
                  out.end() - static_cast<std::ptrdiff_t>(bytes.size()));
    }

private:
    JsonNode object_;
    // Held by reference, like the readers: both must outlive this object.
    const Place& place_;
    const Readers& readers_;
};

// The nonce is read as a number but stored as a fixed array: 0x42 becomes seven zero bytes and
// then 42. Reading it with a limit of WORD_BYTES keeps the copy within the array.
execution::Nonce nonce_of(const Bytes& bytes) {
    execution::Nonce nonce{};
    HeaderSource::copy_right_aligned(bytes, nonce);
    return nonce;
}

}  // namespace

BlockHeader read_genesis_header(JsonNode values, const Place& values_place,
                                const Schedule& schedule, const HeaderLayout& layout,
                                const Hash32& state_root, const Readers& readers) {
    const HeaderSource header(values, values_place, readers);

    // Mix hash and nonce: beside the other values, or in a chainspec's seal.ethereum. A
    // chainspec without them has zero ones, as a Geth file without them has.
    const Place seal_place(values_place, layout.seal.value_or(""));
    const Place ethereum_place(seal_place, "ethereum");
    std::optional<HeaderSource> ethereum;
    // Both levels may be absent, but one that is present goes through need_object before its
    // members are looked up.
    if (layout.seal) {
        const auto seal_node = header.find(*layout.seal);
        const auto ethereum_node =
            seal_node ? find_field(need_object(*seal_node, seal_place), "ethereum", seal_place)
                      : std::nullopt;
        if (ethereum_node)
            ethereum.emplace(need_object(*ethereum_node, ethereum_place), ethereum_place, readers);
    }
    // Three cases: the header's own object when the layout names no seal, the nested object when
    // the file has it, and null when the layout names a seal that the file lacks. Null skips the
    // two reads guarded by it below.
    const HeaderSource* seal = layout.seal ? (ethereum ? &*ethereum : nullptr) : &header;

    // Read in this order, so that of several faults the same one is named first.
    execution::GenesisValues given;
    given.difficulty =
        execution::Uint256::of(header.needed("difficulty", FieldKind::header_word, BIG_BYTES));
    given.gas_limit = word_of(header.needed("gasLimit", FieldKind::header_number, WORD_BYTES));
    given.timestamp = word_of(header.quantity("timestamp", FieldKind::header_number, WORD_BYTES));
    if (seal) given.mix_hash = seal->fixed<HASH_SIZE>("mixHash");
    if (seal) given.nonce = nonce_of(seal->quantity("nonce", FieldKind::header_word, WORD_BYTES));
    given.parent_hash = header.fixed<HASH_SIZE>("parentHash");
    given.coinbase = header.fixed<ADDRESS_SIZE>(layout.coinbase);
    given.extra_data = header.data("extraData");
    // Assigned only when the file gives a base fee, whereas the blob values and the slot number
    // below fall back to zero.
    if (auto base_fee = header.given("baseFeePerGas", FieldKind::header_number, BIG_BYTES))
        given.base_fee_per_gas = execution::Uint256::of(*base_fee);
    given.blob_gas_used =
        word_of(header.quantity("blobGasUsed", FieldKind::header_word, WORD_BYTES));
    given.excess_blob_gas =
        word_of(header.quantity("excessBlobGas", FieldKind::header_word, WORD_BYTES));
    // Besu reads the slot number as hex, as it reads the header's words.
    given.slot_number = word_of(header.quantity("slotNumber", FieldKind::header_word, WORD_BYTES));

    // London is activated by block number, so it is asked for block 0, the genesis block; the
    // later forks are activated by time, so they are asked for the genesis timestamp.
    const mpz_class moment(static_cast<unsigned long>(given.timestamp));
    const execution::GenesisForks forks{
        .london = schedule.active_at(Fork::london, 0),
        .shanghai = schedule.active_at(Fork::shanghai, moment),
        .cancun = schedule.active_at(Fork::cancun, moment),
        .prague = schedule.active_at(Fork::prague, moment),
        .amsterdam = schedule.active_at(Fork::amsterdam, moment),
    };
    return execution::genesis_block_header(given, state_root, forks);
}

std::string field_text(const HeaderField& field) {
    // Absence is tested first because both forms below dereference the value.
    if (!field.value) return "absent (" + std::string(field.absent_because) + ")";
    return field.quantity ? execution::quantity_text(*field.value)
                          : execution::hex_text(*field.value);
}

}  // namespace vardel::hash
