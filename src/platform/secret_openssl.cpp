// Password digests and random salt from OpenSSL's libcrypto (POSIX builds).
// The plain SHA-256 calls are the library's older interface, kept on purpose:
// they need none of the algorithm tables the newer one loads on first use (a
// couple of milliseconds at every session start, for one digest of a name).
#define OPENSSL_SUPPRESS_DEPRECATED
#include "platform/platform.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

int plat_pbkdf2_sha256(const void* pw, int32_t pw_len, const void* salt, int32_t salt_len,
                       uint32_t iterations, void* out, int32_t out_len) {
    if (!pw || !salt || !out || pw_len < 0 || salt_len < 0 || out_len <= 0 || iterations == 0 ||
        iterations > 0x7fffffffu)
        return -1;
    return PKCS5_PBKDF2_HMAC(static_cast<const char*>(pw), pw_len, static_cast<const unsigned char*>(salt),
                             salt_len, static_cast<int>(iterations), EVP_sha256(), out_len,
                             static_cast<unsigned char*>(out)) == 1
               ? 0
               : -1;
}

int plat_sha256(const void* bytes, int32_t count, uint8_t (&out)[32]) {
    if (!bytes || count < 0) return -1;
    SHA256_CTX c;
    return SHA256_Init(&c) == 1 && SHA256_Update(&c, bytes, static_cast<size_t>(count)) == 1 &&
                   SHA256_Final(out, &c) == 1
               ? 0
               : -1;
}

int plat_random_bytes(void* buf, int32_t count) {
    if (!buf || count < 0) return -1;
    return RAND_bytes(static_cast<unsigned char*>(buf), count) == 1 ? 0 : -1;
}

int plat_same_bytes(const void* a, const void* b, int32_t count) {
    if (count <= 0) return 1;
    return CRYPTO_memcmp(a, b, static_cast<size_t>(count)) == 0 ? 1 : 0;
}
