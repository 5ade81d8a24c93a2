// Passwords of the game's own: a salted, deliberately slow one-way digest
// (PBKDF2 with HMAC-SHA256 from OpenSSL's libcrypto), compared in constant time.
// Corporations and traders without a BBS keep their passwords this way; no
// password is ever stored, logged or shown as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "db/records.h"

// The one digest scheme: PBKDF2-HMAC-SHA256. Stored as scheme byte 1; 0 means
// "no password" in records that may hold none.
constexpr uint8_t pw_scheme_pbkdf2_sha256 = 1;
// Stored iteration counts outside this range mark a damaged record, refused
// rather than run (a huge count would hold a node for minutes).
constexpr uint32_t pw_iter_min = 1000;
constexpr uint32_t pw_iter_max = 5'000'000;

// Fills n bytes with a salt from the system's secure random source. 0 / -1.
int pw_random_salt(uint8_t* salt, size_t n);
// Digests pw with the salt and the iteration count into out_len bytes of out.
// 0 made; -1 a count outside pw_iter_min..pw_iter_max or a library failure.
int pw_digest(std::string_view pw, const uint8_t* salt, size_t salt_len, uint32_t iterations,
              uint8_t* out, size_t out_len);
// 1 when the n bytes at a and b are equal; takes the same time wherever they differ.
int pw_equal(const void* a, const void* b, size_t n);
// Overwrites n bytes of a typed password so no copy lingers in memory.
void pw_wipe(void* p, size_t n);

// ---- Guessing, throttled -------------------------------------------------------
// Every password tried for one target (a trader's login, a trader's corporation
// joins) is booked in the game files, so the attempts of every node and every
// connection count together. The first few are checked at once; after them each
// waits twice as long as the one before, up to pw_gap_max between two.
constexpr uint32_t pw_free_attempts = 3;      // attempts that wait for nothing
constexpr int32_t pw_gap_first = 5;           // seconds before the one after them
constexpr int32_t pw_gap_max = 900;           // the longest wait between two attempts
constexpr int32_t pw_wrong_pause_ms = 2000;   // what every wrong password costs its caller

// Seconds from the check of attempt number `attempts` (1 = the first) to the next.
int32_t pw_gap_after(uint32_t attempts);
// Books one attempt for a target whose record keeps `attempts` and `next_try`
// (under the game lock): the second its password may be checked, or -1 when that
// would be after `latest` (then nothing is booked).
int64_t pw_book_attempt(uint16_t& attempts, int32_t& next_try, int32_t now, int64_t latest);

// ---- Traders' game passwords (callers who reach the game without a BBS) ------

// Shortest and longest password a trader may choose or type.
constexpr int trader_pw_min = 6;
constexpr int trader_pw_max = 40;
// Iterations for digests made from now on. Each digest records its own count, so
// raising it never locks anybody out.
extern uint32_t trader_pw_iterations;

// A trader's password fields, made ahead of the lock (a digest takes a noticeable
// fraction of a second) and copied into the record under it.
struct trader_secret {
    uint8_t scheme;
    uint32_t iterations;
    uint8_t salt[sizeof player_rec::pw_salt];
    uint8_t hash[sizeof player_rec::pw_hash];
};

// Digests a password of trader_pw_min..trader_pw_max characters with a fresh salt.
// 0 made; -1 a password of the wrong length or no random salt to be had.
int trader_pw_make(trader_secret& out, std::string_view pw);
// Copies a made secret into the trader's record.
void trader_pw_store(player_rec& p, const trader_secret& s);
// 1 when the trader has a password of the game's own.
int trader_pw_set(const player_rec& p);
// 1 when typed is the trader's password. No lock; slow. A record without a
// password, or with damaged fields, admits nobody.
int trader_pw_check(const player_rec& p, std::string_view typed);
