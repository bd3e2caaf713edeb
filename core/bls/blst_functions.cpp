/*
 * Keeps one table of function pointers for each build of blst compiled in, and picks the one that
 * blst() hands out. The choice is made on first use, from the environment or the CPU's features,
 * and held in one atomic shared by all threads. use_arithmetic() can replace it later, after the
 * same CPU test.
 */
#include "core/bls/blst_functions.hpp"

#include <atomic>
#include <cstdlib>
#include <string>

#include "core/bls/bls.hpp"
#include "core/failure.hpp"

#if VARDEL_BLST_X86_64_BUILDS
#include <cpuid.h>

// The adx and extended builds' functions under the names that cmake/BlstRename.cmake gives them.
extern "C" {
// Taking the type from the portable function lets each renamed one fit the same table member.
#define VARDEL_BLST_RENAMED(name)                   \
    decltype(::blst_##name) vardel_adx_blst_##name; \
    decltype(::blst_##name) vardel_extended_blst_##name;
VARDEL_BLST_FUNCTIONS(VARDEL_BLST_RENAMED)
#undef VARDEL_BLST_RENAMED
}
#endif

namespace vardel::bls {
namespace {

#define VARDEL_BLST_PORTABLE_ENTRY(name) &::blst_##name,
// The list that declares the members also fills them, so the positions agree.
constexpr BlstFunctions PORTABLE = {VARDEL_BLST_FUNCTIONS(VARDEL_BLST_PORTABLE_ENTRY)};
#undef VARDEL_BLST_PORTABLE_ENTRY

#if VARDEL_BLST_X86_64_BUILDS
#define VARDEL_BLST_ADX_ENTRY(name) &::vardel_adx_blst_##name,
constexpr BlstFunctions ADX = {VARDEL_BLST_FUNCTIONS(VARDEL_BLST_ADX_ENTRY)};
#undef VARDEL_BLST_ADX_ENTRY
#define VARDEL_BLST_EXTENDED_ENTRY(name) &::vardel_extended_blst_##name,
constexpr BlstFunctions EXTENDED = {VARDEL_BLST_FUNCTIONS(VARDEL_BLST_EXTENDED_ENTRY)};
#undef VARDEL_BLST_EXTENDED_ENTRY
#endif

/// The portable build unless VARDEL_BLST_PORTABLE is set to something other than nothing.
bool portable_asked() noexcept {
    const char* value = std::getenv("VARDEL_BLST_PORTABLE");  // NOLINT(concurrency-mt-unsafe)
    // Only the first character counts: "0" asks for the portable build too.
    return value != nullptr && *value != '\0';
}

const BlstFunctions& table_of(Arithmetic arithmetic) noexcept {
#if VARDEL_BLST_X86_64_BUILDS
    if (arithmetic == Arithmetic::adx) return ADX;
    if (arithmetic == Arithmetic::extended) return EXTENDED;
#endif
    static_cast<void>(arithmetic);
    return PORTABLE;
}

Arithmetic best_for_cpu() noexcept {
    // The extended build's test includes the adx one, so trying adx first would never reach
    // extended.
    for (const Arithmetic arithmetic : {Arithmetic::extended, Arithmetic::adx})
        if (cpu_runs(arithmetic)) return arithmetic;
    return Arithmetic::portable;
}

std::atomic<Arithmetic>& in_use() noexcept {
    static std::atomic<Arithmetic> chosen{portable_asked() ? Arithmetic::portable : best_for_cpu()};
    return chosen;
}

}  // namespace

bool cpu_runs(Arithmetic arithmetic) noexcept {
    if (arithmetic == Arithmetic::portable) return true;
#if VARDEL_BLST_X86_64_BUILDS
    // mulx is BMI2 and adcx/adox ADX (leaf 7); the SHA-256 blocks take SSSE3's pshufb, and with
    // the SHA extensions SSE4.1 too.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    // Read before the next query overwrites ecx.
    const bool ssse3 = (ecx & bit_SSSE3) != 0, sse41 = (ecx & bit_SSE4_1) != 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    const bool adx = ssse3 && (ebx & bit_BMI2) != 0 && (ebx & bit_ADX) != 0;
    if (arithmetic == Arithmetic::adx) return adx;
    return adx && sse41 && (ebx & bit_SHA) != 0;
#else
    return false;
#endif
}

Arithmetic arithmetic() noexcept {
    // Relaxed order is enough: the tables are constants, so the value publishes no other data.
    return in_use().load(std::memory_order_relaxed);
}

void use_arithmetic(Arithmetic arithmetic) {
    // The portable build passes on any CPU, so the message has only two names to choose from.
    if (!cpu_runs(arithmetic))
        throw Failure("this CPU lacks the instructions of blst's " +
                      std::string(arithmetic == Arithmetic::adx ? "adx" : "extended") + " build");
    in_use().store(arithmetic, std::memory_order_relaxed);
}

const BlstFunctions& blst() noexcept {
    // The tables are static: a reference taken before a switch stays valid but keeps to its old
    // build.
    return table_of(arithmetic());
}

}  // namespace vardel::bls
