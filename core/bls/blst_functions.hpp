// The blst functions that the keys and signatures use, reached through one table per build of
// blst (cmake/Blst.cmake): the portable one, or the one with ADX and the SHA extensions. Both
// give the same bytes; the table is chosen once, from the CPU, when first asked for.
#pragma once

#include <blst.h>

namespace vardel::bls {

// F(name) for each blst_<name> in the table.
#define VARDEL_BLST_FUNCTIONS(F) \
    F(scalar_from_bendian)       \
    F(bendian_from_scalar)       \
    F(derive_master_eip2333)     \
    F(derive_child_eip2333)      \
    F(sk_to_pk_in_g1)            \
    F(sign_pk_in_g1)             \
    F(hash_to_g2)                \
    F(p1_compress)               \
    F(p2_compress)               \
    F(p1_uncompress)             \
    F(p2_uncompress)             \
    F(p1_affine_in_g1)           \
    F(p1_affine_is_inf)          \
    F(p2_affine_in_g2)           \
    F(p1_from_affine)            \
    F(p1_add_or_double_affine)   \
    F(core_verify_pk_in_g1)

struct BlstFunctions {
// The member is named as the function without its prefix; a name, it takes no parentheses.
#define VARDEL_BLST_MEMBER(name) \
    decltype(&::blst_##name) name;  // NOLINT(bugprone-macro-parentheses)
    VARDEL_BLST_FUNCTIONS(VARDEL_BLST_MEMBER)
#undef VARDEL_BLST_MEMBER
};

/// The table of the arithmetic in use (see bls.hpp's Arithmetic).
const BlstFunctions& blst() noexcept;

}  // namespace vardel::bls
