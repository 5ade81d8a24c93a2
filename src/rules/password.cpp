// Password digests: PBKDF2-HMAC-SHA256 with a random salt, from the system's
// crypto library (the same bytes on every system the game runs on).
#include "rules/password.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

uint32_t trader_pw_iterations = 100'000;

int pw_random_salt(uint8_t* salt, size_t n) {
    if (n > INT_MAX) return -1;
    return plat_random_bytes(salt, static_cast<int32_t>(n));
}

int pw_digest(std::string_view pw, const uint8_t* salt, size_t salt_len, uint32_t iterations,
              uint8_t* out, size_t out_len) {
    if (iterations < pw_iter_min || iterations > pw_iter_max) return -1;
    if (pw.size() > INT_MAX || salt_len > INT_MAX || out_len > INT_MAX) return -1;
    return plat_pbkdf2_sha256(pw.data(), static_cast<int32_t>(pw.size()), salt, static_cast<int32_t>(salt_len),
                              iterations, out, static_cast<int32_t>(out_len));
}

int pw_equal(const void* a, const void* b, size_t n) {
    return n <= INT_MAX && plat_same_bytes(a, b, static_cast<int32_t>(n));
}

void pw_wipe(void* p, size_t n) {
    // Through a volatile pointer, so the compiler cannot drop the stores as dead.
    auto* v = static_cast<volatile unsigned char*>(p);
    for (size_t i = 0; i < n; i++) v[i] = 0;
}

int trader_pw_make(trader_secret& out, std::string_view pw) {
    out = trader_secret{};
    if (pw.size() < static_cast<size_t>(trader_pw_min) || pw.size() > static_cast<size_t>(trader_pw_max))
        return -1;
    if (pw_random_salt(out.salt, sizeof out.salt) != 0) return -1;
    out.scheme = pw_scheme_pbkdf2_sha256;
    out.iterations = trader_pw_iterations;
    if (pw_digest(pw, out.salt, sizeof out.salt, out.iterations, out.hash, sizeof out.hash) != 0) {
        out = trader_secret{};
        return -1;
    }
    return 0;
}

void trader_pw_store(player_rec& p, const trader_secret& s) {
    p.pw_scheme = s.scheme;
    p.pw_iterations = s.iterations;
    std::memcpy(p.pw_salt, s.salt, sizeof p.pw_salt);
    std::memcpy(p.pw_hash, s.hash, sizeof p.pw_hash);
}

int trader_pw_set(const player_rec& p) { return p.pw_scheme != 0; }

int trader_pw_check(const player_rec& p, std::string_view typed) {
    // The limit is not a cut: a longer word that begins with the password is wrong.
    if (typed.empty() || typed.size() > static_cast<size_t>(trader_pw_max)) return 0;
    if (p.pw_scheme != pw_scheme_pbkdf2_sha256) return 0;
    uint8_t got[sizeof p.pw_hash];
    if (pw_digest(typed, p.pw_salt, sizeof p.pw_salt, p.pw_iterations, got, sizeof got) != 0) return 0;
    return pw_equal(got, p.pw_hash, sizeof got);
}

int32_t pw_gap_after(uint32_t attempts) {
    if (attempts <= pw_free_attempts) return 0;
    const uint32_t doublings = attempts - pw_free_attempts - 1;
    // 5 s doubled eight times is past the longest gap already.
    if (doublings >= 8) return pw_gap_max;
    return std::min<int32_t>(pw_gap_first << doublings, pw_gap_max);
}

int64_t pw_book_attempt(uint16_t& attempts, int32_t& next_try, int32_t now, int64_t latest) {
    // No booking reaches further than the longest gap past the latest second
    // anyone waits for: a time beyond that is damage (or a clock set back), and
    // would lock the target out for good.
    if (int64_t{next_try} > int64_t{now} + pw_gap_max + 3600) next_try = now;
    const int64_t at = std::max<int64_t>(now, next_try);
    if (at > latest) return -1;
    if (attempts < UINT16_MAX) attempts++;
    next_try = static_cast<int32_t>(std::min<int64_t>(at + pw_gap_after(attempts), INT32_MAX));
    return at;
}
