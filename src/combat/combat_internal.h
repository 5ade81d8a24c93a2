// Small helpers the combat files share: hulls, names, owners and strengths.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "db/db.h"
#include "rules/kit.h"
#include "rules/rules.h"

namespace combat {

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
