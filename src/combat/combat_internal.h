// Small helpers the combat files share: hulls, names, owners and strengths.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "db/db.h"
#include "rules/rules.h"

namespace combat {

// The ship type of a hull number; a damaged number fights as an Escape Pod.
inline const ship_type& hull(int32_t type) {
    const ship_type* t = ship_of(type);
    return t ? *t : ships[0];
}

// A fixed-size text field as a string, bounded by the field even without a NUL.
template <size_t N>
std::string text_of(const char (&f)[N]) {
    return std::string(f, strnlen(f, N));
}

// Clamps a 64-bit game quantity into what a record field can hold.
inline int32_t clamp32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// a + b without leaving the int32 range.
inline int32_t sat_add(int32_t a, int64_t b) { return clamp32(static_cast<int64_t>(a) + b); }

// The trader index an owner code stands for when its harm earns a reward: a
// player number of a trader slot in use; -1 for everything else.
inline int attacker_of(int32_t owner) {
    if (owner < 1 || owner > owner_player_max || !db_pnum_ok(owner)) return -1;
    return db.players[owner - 1].in_use ? owner - 1 : -1;
}

// Strength of u fighters flown with offensive odds off (tenths), with the
// battle's luck of 85 to 115 percent (one draw).
inline int64_t strength(int32_t u, int32_t off) {
    int64_t base = static_cast<int64_t>(u) * off / 10;
    return base * rnd_range(85, 115) / 100;
}

// A photon disruption is in effect in the sector at time now.
inline bool disrupted(const sector_rec& s, int32_t now) { return s.photon_until > now; }

}  // namespace combat
