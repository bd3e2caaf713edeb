#include <unistd.h>

#include <algorithm>

#include "core/keystore/keystore.hpp"
#include "core/parallel/parallel.hpp"
#include "core/text/hex.hpp"

namespace vardel::keystore {
namespace {

// Scrypt holds 256 MiB per keystore at its default cost: as many at once as half the memory
// takes, so that a machine of many cores and little memory does not swap.
unsigned memory_bound(const KdfChoice& choice) {
    if (choice.kdf != Kdf::scrypt) return UINT32_MAX;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return 1;
    const std::uint64_t half =
        static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) / 2;
    return static_cast<unsigned>(
        std::clamp<std::uint64_t>(half / scrypt_memory(choice.cost), 1, UINT32_MAX));
}

}  // namespace

std::string pubkey_name(const bls::PublicKey& public_key) {
    return hex_text(
        std::string_view(reinterpret_cast<const char*>(public_key.data()), public_key.size()));
}

std::vector<ValidatorKeystore> validator_keystores(const bls::ValidatorKeyTree& tree,
                                                   const KeystoreSettings& settings,
                                                   unsigned threads) {
    const std::vector<std::uint32_t> indexes = settings.validators();
    std::vector<ValidatorKeystore> keystores(indexes.size());
    check_cost(settings.kdf, "the keystore's KDF cost");
    // Every keystore costs one whole KDF run, far more than a thread's start or a counter's
    // contention: handing them out one at a time keeps every thread busy to the end.
    const auto count = std::min<std::size_t>({threads == 0 ? parallel::allowed_cpus() : threads,
                                              memory_bound(settings.kdf),
                                              std::max<std::size_t>(indexes.size(), 1)});
    parallel::for_each_index(indexes.size(), static_cast<unsigned>(count), 1, [&](std::uint64_t i) {
        const bls::ValidatorKeys keys = tree.keys(indexes[i]);
        ValidatorKeystore& keystore = keystores[i];
        keystore.index = indexes[i];
        keystore.public_key = bls::public_key(keys.signing);
        keystore.json = encrypt(keys.signing, keystore.public_key, signing_path(indexes[i]),
                                settings.password, settings.kdf, derived_encryption(keys.signing));
    });
    return keystores;
}

}  // namespace vardel::keystore
