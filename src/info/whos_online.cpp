// The two displays behind global keys: who is playing right now, and the current
// trader's quick stats.
#include <cstdio>
#include <cstring>

#include "db/db.h"
#include "info/info.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "term/term.h"

namespace {


}  // namespace

void cmd_quickstats() {
    db_refresh();
    if (!db_player_ok(me)) return;
    const player_rec& p = db.players[me];
    const ship_type* hull = ship_of(p.ship_type);
    // Both lines run past 80 columns at large values (the first even at ordinary
    // ones): each is broken at a word, the rest indented like the lines themselves.
    char line[320];
    snprintf(line, sizeof line,
             "|02 Sect |11%d|02 Turns |11%d|02 Creds |11%s|02 Figs |11%s|02 Shlds |11%s|02 Hlds |11%d|02 (Ore |11%d|02 "
             "Org |11%d|02 Equ |11%d|02 Col |11%d|02)\n",
             p.sector, p.turns, commas(p.credits), commas(p.fighters), commas(p.shields), p.holds, p.cargo[0],
             p.cargo[1], p.cargo[2], p.colonists);
    t_out(fit_words(line, " "));
    snprintf(line, sizeof line,
             "|02 Exp |11%s|02 Align |11%s|02 Ship |11%s|02 Mines |11%d/%d|02 Gtorp |11%d|02 Corp |11%d|07\n",
             commas(p.experience), commas(p.alignment), hull ? hull->name : "", p.armids, p.limpets, p.genesis,
             p.corp);
    t_out(fit_words(line, " "));
}

void cmd_whos_online() {
    db_refresh();
    t_out("\n|15Who's Playing|07\n");
    int shown = 0;
    for (int i = 0; i < db.hdr.max_players; i++) {
        if (!player_online(i)) continue;
        const player_rec& p = db.players[i];
        t_printf("  |07%s |11%s|07%s\n", rank_title(p), field_plain(p.alias).c_str(), i == me ? " (you)" : "");
        shown++;
    }
    if (shown == 0) t_out("  Nobody.\n");
}
