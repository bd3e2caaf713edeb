#include "beacon/execution_header.hpp"

#include <algorithm>
#include <string>

#include "core/failure.hpp"
#include "core/genesis/run.hpp"
#include "formats/geth/geth_format.hpp"
#include "hash/genesis.hpp"

namespace vardel::beacon {
namespace {

const hash::HeaderField* field_of(const hash::Header& header, std::string_view name) {
    const auto found = std::find_if(header.begin(), header.end(),
                                    [&](const hash::HeaderField& f) { return f.name == name; });
    return found == header.end() || !found->value ? nullptr : &*found;
}

/// A field's bytes, or none when the block's forks leave it out.
std::string_view bytes_of(const hash::Header& header, std::string_view name) {
    const hash::HeaderField* field = field_of(header, name);
    return field ? std::string_view(*field->value) : std::string_view();
}

template <std::size_t N>
std::array<std::uint8_t, N> fixed_of(const hash::Header& header, std::string_view name) {
    std::array<std::uint8_t, N> out{};
    const std::string_view bytes = bytes_of(header, name);
    std::copy_n(bytes.begin(), std::min(bytes.size(), N), out.begin());
    return out;
}

/// A quantity's big-endian bytes as a little-endian number of N bytes.
template <std::size_t N>
std::array<std::uint8_t, N> little_endian_of(const hash::Header& header, std::string_view name) {
    const std::string_view bytes = bytes_of(header, name);
    if (bytes.size() > N)
        throw Failure("the execution genesis block's " + std::string(name) + " is beyond " +
                      std::to_string(8 * N) + " bits");
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out[i] = static_cast<std::uint8_t>(bytes[bytes.size() - 1 - i]);
    return out;
}

std::uint64_t uint64_of(const hash::Header& header, std::string_view name) {
    const auto bytes = little_endian_of<8>(header, name);
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

}  // namespace

ExecutionPayloadHeader execution_genesis_header(const config::Document& config) {
    const json::Document document =
        generate_genesis(geth::PROFILE, config, std::string(NAMED_NETWORK_FOLDER));
    const hash::Genesis genesis =
        hash::read_genesis(document.root(), config.origin() + " (windrel's genesis)");
    const hash::Header& header = genesis.header;

    ExecutionPayloadHeader out;
    out.parent_hash = fixed_of<32>(header, "parentHash");
    out.fee_recipient = fixed_of<20>(header, "coinbase");
    out.state_root = fixed_of<32>(header, "stateRoot");
    out.receipts_root = fixed_of<32>(header, "receiptsRoot");
    out.logs_bloom = fixed_of<256>(header, "logsBloom");
    out.prev_randao = fixed_of<32>(header, "mixHash");
    out.block_number = uint64_of(header, "number");
    out.gas_limit = uint64_of(header, "gasLimit");
    out.gas_used = uint64_of(header, "gasUsed");
    out.timestamp = uint64_of(header, "timestamp");
    const std::string_view extra = bytes_of(header, "extraData");
    if (extra.size() > 32)
        throw Failure("the execution genesis block's extraData is longer than 32 bytes");
    out.extra_data.assign(extra.begin(), extra.end());
    out.base_fee_per_gas = little_endian_of<32>(header, "baseFeePerGas");
    std::copy(genesis.block_hash.begin(), genesis.block_hash.end(), out.block_hash.begin());
    out.transactions_root = fixed_of<32>(header, "transactionsRoot");
    out.withdrawals_root = fixed_of<32>(header, "withdrawalsRoot");
    out.blob_gas_used = uint64_of(header, "blobGasUsed");
    out.excess_blob_gas = uint64_of(header, "excessBlobGas");
    return out;
}

}  // namespace vardel::beacon
