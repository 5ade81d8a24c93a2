// Ranks and titles on a doubling scale of experience, and the two calls through
// which experience and alignment change.
#include <bit>
#include <cstdint>

#include "db/db.h"
#include "rules/rules.h"
#include "rules/kit.h"
#include "term/term.h"

namespace {

// Turns experience into a rank level, and that level with the sign of the alignment into a title
// from one of two parallel tables. The adjust calls find the trader's record, change it with
// saturation, mark it dirty and then hand over to the tell calls, which only print. Both tables
// are indexed by level, so a title added to one needs its counterpart in the other and a new
// nranks.
constexpr const char* good_titles[nranks] = {
    "Civilian",          "Private",               "Private 1st Class", "Lance Corporal",
    "Corporal",          "Sergeant",              "Staff Sergeant",    "Gunnery Sergeant",
    "1st Sergeant",      "Sergeant Major",        "Warrant Officer",   "Chief Warrant Officer",
    "Ensign",            "Lieutenant J.G.",       "Lieutenant",        "Lieutenant Commander",
    "Commander",         "Captain",               "Commodore",         "Rear Admiral",
    "Vice Admiral",      "Admiral",               "Fleet Admiral",
};

// The last two are the same on purpose: there is nothing beyond Prime Evil.
constexpr const char* evil_titles[nranks] = {
    "Drifter",           "Petty Nuisance",        "Nuisance",          "Troublemaker",
    "Scoundrel",         "Rogue",                 "Smuggler",          "Black Marketeer",
    "Racketeer",         "Raider",                "Brigand",           "Corsair",
    "Pirate",            "Notorious Pirate",      "Dread Pirate",      "Warlord",
    "Galactic Scourge",  "Enemy of the Federation", "Terror of the Spacelanes",
    "Dark Overlord",     "Bane of Worlds",        "Prime Evil",        "Prime Evil",
};

player_rec* player_at(int idx) { return db_player_ok(idx) ? &db.players[idx] : nullptr; }

// Callers add in 64 bits and narrow here, since a 32-bit sum could overflow: 2147483647 + 5 stays
// at 2147483647.
int32_t saturate(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

const char* plural(int64_t n) { return n == 1 ? "" : "s"; }

}  // namespace

int rank_level_of(int32_t experience) {
    if (experience <= 0) return 0;
    // Level L starts at 2^(L-1): 1 gives 1, 2 and 3 give 2, and 1000 needs 10 bits, so it gives
    // 10. From 2097152 (22 bits) upwards the level stays 22.
    int bits = std::bit_width(static_cast<uint32_t>(experience));
    return bits > nranks - 1 ? nranks - 1 : bits;
}

const char* rank_title_of(int level, int32_t alignment) {
    if (level < 0) level = 0;
    if (level > nranks - 1) level = nranks - 1;
    return alignment < 0 ? evil_titles[level] : good_titles[level];
}

int rank_level(const player_rec& p) { return rank_level_of(p.experience); }

const char* rank_title(const player_rec& p) {
    return rank_title_of(rank_level(p), p.alignment);
}

void adjust_align(int idx, int32_t delta, int quiet) {
    player_rec* p = player_at(idx);
    if (!p || delta == 0) return;
    p->alignment = saturate(static_cast<int64_t>(p->alignment) + delta);
    // Marked ahead of the quiet test, so a change nobody is told about still counts as dirty.
    db_dirty_pl(idx);
    if (quiet || idx != me) return;
    tell_align(delta);
}

void tell_align(int32_t delta) {
    if (delta == 0) return;
    // Widened before negating, because -INT32_MIN does not fit in 32 bits.
    int64_t size = delta < 0 ? -static_cast<int64_t>(delta) : delta;
    t_printf("|14For that your alignment went %s by |15%s|14 point%s.|07\n",
             delta > 0 ? "up" : "down", commas(size), plural(size));
}

void adjust_exp(int idx, int32_t delta, int quiet) {
    player_rec* p = player_at(idx);
    if (!p || delta == 0) return;
    // Taken before the write below, which destroys the only record of the old rank.
    int before = rank_level(*p);
    int64_t now = static_cast<int64_t>(p->experience) + delta;
    // The floor is tested on the 64-bit sum: 30 - 50 gives -20 and stores 0.
    p->experience = now < 1 ? 0 : saturate(now);
    db_dirty_pl(idx);
    if (quiet || idx != me) return;
    tell_exp(*p, delta, before);
}

void tell_exp(const player_rec& p, int32_t delta, int level_before) {
    if (delta == 0) return;
    int64_t size = delta < 0 ? -static_cast<int64_t>(delta) : delta;
    t_printf("|14and you %s |15%s|14 experience point%s.|07\n",
             delta > 0 ? "receive" : "lose", commas(size), plural(size));
    // A jump over several ranks is announced once, with the final title: going from 3 to 1000
    // experience moves from level 2 to 10.
    if (p.experience >= 1 && rank_level(p) > level_before)
        t_printf("|11Congratulations!  You are now a |15%s|11.|07\n", rank_title(p));
}
