// Password digests and random salt from Windows CNG (bcrypt): the same
// PBKDF2-HMAC-SHA256 bytes as the other systems produce, so a game directory
// moves between them with its passwords intact.
#include "platform/platform.h"
#include "platform/win32_internal.h"

#include <bcrypt.h>

namespace {

// NTSTATUS is a signed 32-bit value whose top bit is set on warnings and errors: 0 passes, while
// 0xC000000D reads as negative and fails.
bool ok(NTSTATUS s) {
    return s >= 0;
}

}  // namespace

int plat_pbkdf2_sha256(const void* pw, int32_t pw_len, const void* salt, int32_t salt_len,
                       uint32_t iterations, void* out, int32_t out_len) {
    // An empty password or salt passes if its pointer is not null. The cap on rounds matches the
    // OpenSSL build, which hands them over as an int.
    if (!pw || !salt || !out || pw_len < 0 || salt_len < 0 || out_len <= 0 || iterations == 0 ||
        iterations > 0x7fffffffu)
        return -1;
    BCRYPT_ALG_HANDLE alg = nullptr;
    // PBKDF2 runs on HMAC, so the provider must be opened with this flag; plat_sha256 opens it
    // without.
    if (!ok(::BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG)))
        return -1;
    NTSTATUS s = ::BCryptDeriveKeyPBKDF2(alg, static_cast<PUCHAR>(const_cast<void*>(pw)), static_cast<ULONG>(pw_len),
                                         static_cast<PUCHAR>(const_cast<void*>(salt)), static_cast<ULONG>(salt_len),
                                         iterations, static_cast<PUCHAR>(out), static_cast<ULONG>(out_len), 0);
    ::BCryptCloseAlgorithmProvider(alg, 0);
    return ok(s) ? 0 : -1;
}

int plat_sha256(const void* bytes, int32_t count, uint8_t (&out)[32]) {
    if (!bytes || count < 0) return -1;
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (!ok(::BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return -1;
    // Create, feed, finish: BCryptHash in one call needs Windows 10.
    BCRYPT_HASH_HANDLE h = nullptr;
    // && stops at the first failure, so no later call gets a null handle. As out is a reference to
    // an array, sizeof gives 32, not a pointer's size.
    bool good = ok(::BCryptCreateHash(alg, &h, nullptr, 0, nullptr, 0, 0)) &&
                ok(::BCryptHashData(h, static_cast<PUCHAR>(const_cast<void*>(bytes)), static_cast<ULONG>(count), 0)) &&
                ok(::BCryptFinishHash(h, out, sizeof out, 0));
    // Still null when creation failed; the hash goes before the provider it came from.
    if (h) ::BCryptDestroyHash(h);
    ::BCryptCloseAlgorithmProvider(alg, 0);
    return good ? 0 : -1;
}

int plat_random_bytes(void* buf, int32_t count) {
    if (!buf || count < 0) return -1;
    // This flag requires the null algorithm handle.
    return ok(::BCryptGenRandom(nullptr, static_cast<PUCHAR>(buf), static_cast<ULONG>(count),
                                BCRYPT_USE_SYSTEM_PREFERRED_RNG))
               ? 0
               : -1;
}

int plat_same_bytes(const void* a, const void* b, int32_t count) {
    auto* x = static_cast<const volatile unsigned char*>(a);
    auto* y = static_cast<const volatile unsigned char*>(b);
    unsigned char diff = 0;
    // Differences pile up without an early exit: 0x41 against 0x43 leaves 0x02 set for good. A
    // count of 0 or less compares as equal.
    for (int32_t i = 0; i < count; i++) diff = static_cast<unsigned char>(diff | (x[i] ^ y[i]));
    return diff == 0 ? 1 : 0;
}
