// Corporate passwords: the game's salted, deliberately slow digest (rules/password.h),
// laid out in the record's password field and the bytes after `founded`; older
// plain-text fields are still understood.
#include <cstring>

#include "corp/corp.h"
#include "rules/password.h"

uint32_t corp_pw_iterations = 100'000;

namespace {

constexpr uint8_t scheme_pbkdf2_sha256 = pw_scheme_pbkdf2_sha256;
constexpr int iter_at = 2;  // bytes 2..5 of the password field, little-endian

uint32_t stored_iterations(const char (&f)[12]) {
    uint32_t n = 0;
    for (int i = 3; i >= 0; i--) n = n << 8 | static_cast<uint8_t>(f[iter_at + i]);
    return n;
}

int digest(std::string_view pw, const uint8_t (&salt)[16], uint32_t iterations, uint8_t (&out)[16]) {
    return pw_digest(pw, salt, sizeof salt, iterations, out, sizeof out);
}

}  // namespace

int corp_pw_make(corp_secret& out, std::string_view pw) {
    out = corp_secret{};
    if (pw.empty() || pw.size() > static_cast<size_t>(corp_pw_max)) return -1;
    if (pw_random_salt(out.pw_salt, sizeof out.pw_salt) != 0) return -1;
    const uint32_t n = corp_pw_iterations;
    out.password[0] = static_cast<char>(corp_pw_marker);
    out.password[1] = static_cast<char>(scheme_pbkdf2_sha256);
    for (int i = 0; i < 4; i++) out.password[iter_at + i] = static_cast<char>(n >> (8 * i) & 0xff);
    if (digest(pw, out.pw_salt, n, out.pw_digest) != 0) {
        out = corp_secret{};
        return -1;
    }
    return 0;
}

void corp_pw_store(corp_rec& c, const corp_secret& s) {
    std::memcpy(c.password, s.password, sizeof c.password);
    std::memcpy(c.pw_salt, s.pw_salt, sizeof c.pw_salt);
    std::memcpy(c.pw_digest, s.pw_digest, sizeof c.pw_digest);
}

corp_secret corp_pw_fields(const corp_rec& c) {
    corp_secret s{};
    std::memcpy(s.password, c.password, sizeof s.password);
    std::memcpy(s.pw_salt, c.pw_salt, sizeof s.pw_salt);
    std::memcpy(s.pw_digest, c.pw_digest, sizeof s.pw_digest);
    return s;
}

int corp_pw_same(const corp_rec& c, const corp_secret& s) {
    return std::memcmp(c.password, s.password, sizeof s.password) == 0 &&
           std::memcmp(c.pw_salt, s.pw_salt, sizeof s.pw_salt) == 0 &&
           std::memcmp(c.pw_digest, s.pw_digest, sizeof s.pw_digest) == 0;
}

int corp_pw_is_digest(const corp_rec& c) { return static_cast<uint8_t>(c.password[0]) == corp_pw_marker; }

int corp_pw_check(const corp_rec& c, std::string_view typed) {
    // An empty or overlong answer never matches: the limit is not a cut, so a
    // longer word that begins with the password is wrong too.
    if (typed.empty() || typed.size() > static_cast<size_t>(corp_pw_max)) return corp_pw_refused;
    if (corp_pw_is_digest(c)) {
        const uint32_t n = stored_iterations(c.password);
        if (c.password[1] != scheme_pbkdf2_sha256 || n < corp_pw_iter_min || n > corp_pw_iter_max)
            return corp_pw_refused;
        uint8_t got[16];
        if (digest(typed, c.pw_salt, n, got) != 0) return corp_pw_refused;
        return pw_equal(got, c.pw_digest, sizeof got) ? corp_pw_ok : corp_pw_refused;
    }
    // Plain text from an older file: at most 11 characters and a terminating NUL
    // inside the field; anything else is damage, and damage admits nobody.
    const size_t len = strnlen(c.password, sizeof c.password);
    if (len == 0 || len > static_cast<size_t>(corp_pw_max) || len != typed.size()) return corp_pw_refused;
    return pw_equal(c.password, typed.data(), len) ? corp_pw_ok_plain : corp_pw_refused;
}
