// Corporations: the corporate menu (founding, joining, the lists, transfers
// between members, the C.E.O.'s memo, password and dismissals, leaving and
// dissolution), the corporate password in its salted digest form, and the one
// way a corporation is dissolved, shared with the daily maintenance.
#pragma once

#include <cstdint>
#include <string_view>

#include "db/records.h"
#include "rules/password.h"

// The corporate menu of the main prompt; loops until the trader quits it.
void cmd_corp();

// ---- Members ----------------------------------------------------------------

// Lists and counts look at no more than this many members, in trader order.
constexpr int corp_members_max = 64;

// The corporation the trader belongs to: his `corp` when it names a corporation in
// use, else 0 (a membership left behind by a dissolution counts for nothing).
int32_t corp_of(int idx);
// Writes the indexes of the in-use traders of corporation c, in trader order, at
// most corp_members_max; returns how many. out may be null to count only.
int corp_members(int32_t c, int* out);
// The summed experience of corporation c's members (those corp_members counts),
// the measure its rankings use; their number in *count when count is given.
int64_t corp_experience(int32_t c, int* count);

// Dissolves corporation c: every trader slot leaves it, its sector fighters and
// Armid mines pass to the Rogue Mercenaries, its planets fall unclaimed, and its
// record is freed (Limpets keep their owner code). Marks every record changed.
// The caller holds the lock.
void corp_dissolve(int32_t c);

// ---- Passwords --------------------------------------------------------------
//
// A password is never kept as text: the record holds a random salt and the
// PBKDF2-HMAC-SHA256 digest of the password, behind a marker byte that no typed
// password holds (see corp_rec). Fields from older files that still hold the
// password as plain text are recognised and still admit it.

// Longest password a trader may set or type.
constexpr int corp_pw_max = 11;
// Iterations for digests made from now on (a seam: tests may lower it). Each
// digest records its own count, so changing this never locks anybody out.
extern uint32_t corp_pw_iterations;
// Stored counts outside this range mark a damaged record, refused rather than
// run (a huge count would hold a node for minutes).
constexpr uint32_t corp_pw_iter_min = pw_iter_min;
constexpr uint32_t corp_pw_iter_max = pw_iter_max;

// The password fields of a record, made ahead of the lock (a digest takes a
// noticeable fraction of a second) and copied in under it.
struct corp_secret {
    char password[12];
    uint8_t pw_salt[16];
    uint8_t pw_digest[16];
};

// Digests a password of 1..corp_pw_max characters with a fresh random salt.
// 0 made; -1 an empty or too long password, or no random salt to be had.
int corp_pw_make(corp_secret& out, std::string_view pw);
// Copies a made secret into the record.
void corp_pw_store(corp_rec& c, const corp_secret& s);
// A copy of the record's password fields, to tell later whether they changed.
corp_secret corp_pw_fields(const corp_rec& c);
// 1 when the record's password fields are still those of s.
int corp_pw_same(const corp_rec& c, const corp_secret& s);

// What a typed password is worth against a record.
constexpr int corp_pw_refused = 0;  // wrong, empty, too long, or a damaged field
constexpr int corp_pw_ok = 1;       // matches the digest
constexpr int corp_pw_ok_plain = 2; // matches an older plain-text field: rewrite it
// Checks a typed password (case matters). No lock; slow for the digest form.
int corp_pw_check(const corp_rec& c, std::string_view typed);
// 1 when the record holds the digest form.
int corp_pw_is_digest(const corp_rec& c);
