// The keystores of COUNT validators beside the floor: Crypto++'s PBKDF2 or scrypt run once at
// the same cost, which every keystore has to pay and nothing can share. Prints the CPU time
// per keystore against the floor, the wall time, and the threads' use of the CPUs; with
// `print`, the first keystore's JSON instead, for run.sh's cross-check.
// Usage: keystore_bench pbkdf2|scrypt COST COUNT [THREADS (0: every usable CPU)] [print]
#include <cryptopp/pwdbased.h>
#include <cryptopp/scrypt.h>
#include <cryptopp/sha.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>
#include <string_view>

#include "core/derivation/derivation.hpp"
#include "core/keystore/keystore.hpp"
#include "core/parallel/parallel.hpp"

namespace {

using vardel::keystore::Kdf;
using vardel::keystore::KdfChoice;

double seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One KDF run as a keystore's encryption makes it, and nothing else: the best of three.
double floor_seconds(const KdfChoice& choice) {
    constexpr std::string_view PASSWORD = "bench password";
    std::array<std::uint8_t, 32> salt{};
    std::array<std::uint8_t, 32> key{};
    const auto* secret = reinterpret_cast<const std::uint8_t*>(PASSWORD.data());
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const double start = seconds(CLOCK_THREAD_CPUTIME_ID);
        if (choice.kdf == Kdf::pbkdf2)
            CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA256>().DeriveKey(
                key.data(), key.size(), 0, secret, PASSWORD.size(), salt.data(), salt.size(),
                choice.cost);
        else
            CryptoPP::Scrypt().DeriveKey(key.data(), key.size(), secret, PASSWORD.size(),
                                         salt.data(), salt.size(), choice.cost,
                                         vardel::keystore::SCRYPT_R, vardel::keystore::SCRYPT_P);
        best = std::min(best, seconds(CLOCK_THREAD_CPUTIME_ID) - start);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc < 4) {
        std::fprintf(stderr, "usage: keystore_bench pbkdf2|scrypt COST COUNT [THREADS] [print]\n");
        return 2;
    }
    const std::string_view kdf = argv[1];
    vardel::keystore::KeystoreSettings settings;
    settings.password = "bench password";
    settings.kdf = {kdf == "scrypt" ? Kdf::scrypt : Kdf::pbkdf2,
                    static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10))};
    settings.validator_count = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const unsigned threads =
        argc > 4 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : 0;
    const bool print = argc > 5 && std::string_view(argv[5]) == "print";
    const vardel::bls::ValidatorKeyTree tree(vardel::derivation::checked_seed(
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
        "about",
        ""));

    const double floor = print ? 0 : floor_seconds(settings.kdf);
    const double cpu_start = seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double wall_start = seconds(CLOCK_MONOTONIC);
    const auto keystores = vardel::keystore::validator_keystores(tree, settings, threads);
    const double wall = seconds(CLOCK_MONOTONIC) - wall_start;
    const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_start;
    if (print) {
        std::printf("%s\n", keystores.front().json.c_str());
        return 0;
    }
    const auto count = static_cast<double>(keystores.size());
    std::printf(
        "%s cost %u, %zu keystores, %u usable CPUs: floor %.4f s CPU; %.4f s CPU per keystore "
        "(%.3fx the floor); wall %.3f s; CPU/wall %.2f\n",
        kdf.data(), settings.kdf.cost, keystores.size(), vardel::parallel::allowed_cpus(), floor,
        cpu / count, cpu / count / floor, wall, cpu / wall);
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "keystore_bench: %s\n", error.what());
    return 1;
}
