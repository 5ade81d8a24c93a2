// A game whose files hold damaged numbers: every numeric field of every record,
// one at a time, set to the least and the greatest value its type holds. Opening
// the game, logging in, the screens a trader sees first and the nightly
// maintenance must stay defined (the sanitizer build turns any overflow or
// out-of-range access into a failure) and must end.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "combat/combat.h"
#include "db/db.h"
#include "db/sidefiles.h"
#include "info/info.h"
#include "maint/maint.h"
#include "nav/nav.h"
#include "planets/planets.h"
#include "rules/rules.h"
#include "session/session.h"
#include "session/session_steps.h"
#include "support/game_records.h"
#include "support/temp_game.h"
#include "term/term_fixture.h"

namespace {

enum which { hdr, sector, player, planet, corp, npc };

// One numeric field: where it lies in its record, its size and the size and
// signedness of one element (arrays are damaged element by element alike).
struct field {
    const char* name;
    which rec;
    size_t offset, size, elem;
    bool is_signed;
};

template <class T>
constexpr bool signed_elem = std::is_signed_v<std::remove_all_extents_t<T>>;

#define NUM(W, R, F)                                                                             \
    field{#R "." #F, W, offsetof(R, F), sizeof(R::F), sizeof(std::remove_all_extents_t<decltype(R::F)>), \
          signed_elem<decltype(R::F)>}

const field fields[] = {
    NUM(hdr, game_hdr, num_sectors), NUM(hdr, game_hdr, max_players), NUM(hdr, game_hdr, max_planets),
    NUM(hdr, game_hdr, max_corps), NUM(hdr, game_hdr, num_npcs), NUM(hdr, game_hdr, stardock_sector),
    NUM(hdr, game_hdr, class0_sector), NUM(hdr, game_hdr, ferrengi_home), NUM(hdr, game_hdr, created_time),
    NUM(hdr, game_hdr, last_maint_day), NUM(hdr, game_hdr, days_run), NUM(hdr, game_hdr, gen),
    NUM(hdr, game_hdr, evt_seq), NUM(hdr, game_hdr, tricron_jackpot), NUM(hdr, game_hdr, seed),
    NUM(hdr, game_hdr, turns_per_day), NUM(hdr, game_hdr, start_credits),
    NUM(hdr, game_hdr, start_fighters), NUM(hdr, game_hdr, start_holds), NUM(hdr, game_hdr, inactive_days),
    NUM(hdr, game_hdr, max_planets_per_sector), NUM(hdr, game_hdr, photon_seconds),
    NUM(hdr, game_hdr, fed_protect_exp), NUM(hdr, game_hdr, port_regen_percent),
    NUM(hdr, game_hdr, ferrengi_aggression), NUM(hdr, game_hdr, show_stardock),
    NUM(hdr, game_hdr, max_corp_members), NUM(hdr, game_hdr, bank_interest_tenths),
    NUM(hdr, game_hdr, graffiti_next),

    NUM(sector, sector_rec, warps), NUM(sector, sector_rec, nebula), NUM(sector, sector_rec, port_class),
    NUM(sector, sector_rec, port_destroyed), NUM(sector, sector_rec, port_stock),
    NUM(sector, sector_rec, port_max), NUM(sector, sector_rec, port_credits),
    NUM(sector, sector_rec, port_last_docked), NUM(sector, sector_rec, port_fighters),
    NUM(sector, sector_rec, fighters), NUM(sector, sector_rec, fig_owner), NUM(sector, sector_rec, fig_mode),
    NUM(sector, sector_rec, toll_credits), NUM(sector, sector_rec, armids),
    NUM(sector, sector_rec, armid_owner), NUM(sector, sector_rec, limpets),
    NUM(sector, sector_rec, limpet_owner), NUM(sector, sector_rec, photon_until),
    NUM(sector, sector_rec, navhaz),

    NUM(player, player_rec, in_use), NUM(player, player_rec, online), NUM(player, player_rec, dead),
    NUM(player, player_rec, cloaked), NUM(player, player_rec, silenced),
    NUM(player, player_rec, radio_channel), NUM(player, player_rec, lr_scanner),
    NUM(player, player_rec, planet_scanner), NUM(player, player_rec, twarp_type),
    NUM(player, player_rec, psychic_probe), NUM(player, player_rec, fed_commission),
    NUM(player, player_rec, node), NUM(player, player_rec, heartbeat), NUM(player, player_rec, sector),
    NUM(player, player_rec, prev_sector), NUM(player, player_rec, ship_type), NUM(player, player_rec, holds),
    NUM(player, player_rec, cargo), NUM(player, player_rec, colonists), NUM(player, player_rec, fighters),
    NUM(player, player_rec, shields), NUM(player, player_rec, credits), NUM(player, player_rec, bank),
    NUM(player, player_rec, experience), NUM(player, player_rec, alignment), NUM(player, player_rec, turns),
    NUM(player, player_rec, turns_day), NUM(player, player_rec, corp), NUM(player, player_rec, armids),
    NUM(player, player_rec, limpets), NUM(player, player_rec, genesis), NUM(player, player_rec, atomic_dets),
    NUM(player, player_rec, beacons), NUM(player, player_rec, corbomite), NUM(player, player_rec, cloaks),
    NUM(player, player_rec, probes), NUM(player, player_rec, disrupters), NUM(player, player_rec, photons),
    NUM(player, player_rec, times_blown_up), NUM(player, player_rec, kills),
    NUM(player, player_rec, ports_traded), NUM(player, player_rec, date_built),
    NUM(player, player_rec, citadel_rest), NUM(player, player_rec, navpoints), NUM(player, player_rec, avoids),
    NUM(player, player_rec, limpet_owner), NUM(player, player_rec, created_time),
    NUM(player, player_rec, last_login), NUM(player, player_rec, bounty),
    NUM(player, player_rec, dead_until_day), NUM(player, player_rec, name_tag),
    NUM(player, player_rec, pw_scheme), NUM(player, player_rec, pw_iterations),

    NUM(planet, planet_rec, in_use), NUM(planet, planet_rec, ptype), NUM(planet, planet_rec, citadel),
    NUM(planet, planet_rec, cit_building), NUM(planet, planet_rec, mil_reaction),
    NUM(planet, planet_rec, qc_sector), NUM(planet, planet_rec, qc_atmos),
    NUM(planet, planet_rec, interdictor), NUM(planet, planet_rec, cit_days), NUM(planet, planet_rec, sector),
    NUM(planet, planet_rec, creator), NUM(planet, planet_rec, owner), NUM(planet, planet_rec, colonists),
    NUM(planet, planet_rec, stock), NUM(planet, planet_rec, fighters), NUM(planet, planet_rec, shields),
    NUM(planet, planet_rec, treasury), NUM(planet, planet_rec, no_production),
    NUM(planet, planet_rec, created_time),

    NUM(corp, corp_rec, in_use), NUM(corp, corp_rec, ceo), NUM(corp, corp_rec, founded),

    NUM(npc, npc_rec, in_use), NUM(npc, npc_rec, kind), NUM(npc, npc_rec, sector),
    NUM(npc, npc_rec, fighters), NUM(npc, npc_rec, shields), NUM(npc, npc_rec, credits),
    NUM(npc, npc_rec, experience), NUM(npc, npc_rec, alignment), NUM(npc, npc_rec, grudge),
    NUM(npc, npc_rec, ship_type),
};

// The least and the greatest value of an element, as its bytes (little-endian).
std::vector<uint64_t> extremes(const field& f) {
    uint64_t top = f.elem == 8 ? ~0ull : (1ull << (8 * f.elem)) - 1;
    if (!f.is_signed) return {0, top};
    uint64_t max = top >> 1;
    return {max + 1, max};  // the sign bit alone is the least
}

unsigned char* record_of(which w) {
    switch (w) {
    case hdr: return reinterpret_cast<unsigned char*>(&db.hdr);
    case sector: return reinterpret_cast<unsigned char*>(&db.sectors[1]);
    case player: return reinterpret_cast<unsigned char*>(&db.players[0]);
    case planet: return reinterpret_cast<unsigned char*>(&db.planets[0]);
    case corp: return reinterpret_cast<unsigned char*>(&db.corps[1]);
    default: return reinterpret_cast<unsigned char*>(&db.npcs[0]);
    }
}

// A small game where every record a trader meets first is in use: the trader in
// a corporation, his planet, a port and deployed fighters and mines in his sector,
// and a non-player trader beside him. The damage is laid in before it is written.
void make_game(const std::string& dir, const field& f, uint64_t value) {
    small_game_sizes sz;
    ASSERT_EQ(make_small_game(dir, sz), 0);
    for (int32_t s = 1; s <= sz.sectors; s++) {
        db.sectors[s].nebula = -1;
        db.sectors[s].port_class = -1;
        db.sectors[s].warps[0] = s % sz.sectors + 1;
        db.sectors[s].warps[1] = s > 1 ? s - 1 : sz.sectors;
    }
    player_rec& p = fresh_trader(0, "Dent");
    str_ncpy(p.bbs_name, "Damaged Trader", sizeof p.bbs_name);
    p.sector = 1;
    p.corp = 1;
    p.turns_day = plat_today();
    corp_rec& c = fresh_corp(1, "Wreckers");
    c.ceo = 1;
    planet_rec& pl = fresh_planet(0, 1);
    pl.owner = 1;
    pl.citadel = 2;
    pl.colonists[0] = 1000;
    pl.stock[1] = 500;
    fresh_npc(0, 1, "Grax", 1);
    sector_rec& s = db.sectors[1];
    s.port_class = 1;
    for (int k = 0; k < 3; k++) {
        s.port_stock[k] = 1000;
        s.port_max[k] = 2000;
    }
    s.fighters = 30;
    s.fig_owner = owner_corp_base + 1;
    s.armids = 5;
    s.armid_owner = 1;
    s.limpets = 5;
    s.limpet_owner = 1;
    // Whole tables are written: no dirty marks, which would trust a damaged size.
    unsigned char* at = record_of(f.rec) + f.offset;
    for (size_t k = 0; k < f.size; k += f.elem) std::memcpy(at + k, &value, f.elem);
    ASSERT_EQ(db_write_all(), 0);
    db_close();
}

class DamagedNumbers : public TermTest {
protected:
    // Runs one step; a step that waits for keys ends at once on the test clock.
    void step(void (*what)()) {
        try {
            what();
        } catch (const t_bail_out&) {
        }
        capture.take();
        if (getenv("ZQ64_DAMAGE_TRACE")) fprintf(stderr, ".");
    }
};

TEST_F(DamagedNumbers, a_game_opens_and_is_played_and_maintained_with_any_number_in_any_field) {
    session_reset();
    str_ncpy(sess.real_name, "Damaged Trader", sizeof sess.real_name);
    str_ncpy(sess.bbs_alias, "Dent", sizeof sess.bbs_alias);
    sess.node = 1;
    sess.ansi = 1;
    int opened = 0;
    for (const field& f : fields) {
        for (uint64_t value : extremes(f)) {
            SCOPED_TRACE(std::string(f.name) + " = " + std::to_string(value));
            if (getenv("ZQ64_DAMAGE_TRACE")) fprintf(stderr, "\n%s = %llu ", f.name, (unsigned long long)value);
            temp_game_dir dir;
            make_game(dir.path, f, value);
            if (HasFatalFailure()) return;
            if (db_open(dir.path.c_str()) != 0) continue;  // refused as unusable: also fine
            opened++;
            me = -1;
            quitting = 0;
            step([] { maintenance_check(); });
            step([] {
                if (session_login() != 0) me = 0;  // refused: the screens are shown all the same
            });
            if (me < 0 || !db_player_ok(me)) me = 0;
            step(session_welcome);
            step([] { show_sector(cur().sector); });
            step([] { cmd_info(me); });
            step(cmd_quickstats);
            step(cmd_game_status);
            step(cmd_list_traders);
            step(cmd_whos_online);
            step(cmd_show_fighters);
            step(cmd_show_mines);
            step([] { display_planet(0); });
            step([] { maintenance_run(1); });
            step(session_finish);
            me = -1;
            quitting = 0;
            db_close();
        }
    }
    EXPECT_GT(opened, 200);
}

}  // namespace
