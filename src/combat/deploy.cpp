// Fighters and mines traders leave in sectors: deploying, recalling and the scans
// of what the trader and his corporation have out there.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "combat/combat.h"
#include "combat/combat_internal.h"
#include "db/db.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "term/term.h"

using namespace combat;

namespace {



// The owner code of a corporate deployment by the current trader.
int32_t corp_code() { return corp_owner_code(cur().corp); }

// The owner code counts only while fighters stand there; an empty sector is never hostile,
// whatever code it still holds.
bool hostile_figs(const sector_rec& s) { return s.fighters > 0 && !owner_friendly(s.fig_owner, me); }

// Any mode other than offensive or toll reads as Defensive.
const char* mode_name(int32_t mode) {
    return mode == fig_offensive ? "Offensive" : mode == fig_toll ? "Toll" : "Defensive";
}

// The base itself is not a corporation's code; the range starts one above it.
bool is_corp_code(int32_t owner) { return owner > owner_corp_base && owner <= owner_corp_max; }

// Asks whether a deployment is the corporation's; the trader's own code when he
// has no corporation or answers P or Enter.
int32_t ask_owner(const char* prompt) {
    // A negative code means no corporation, so the question is skipped.
    if (corp_code() < 0) return player_owner_code(me);
    t_out(prompt);
    const int key = t_hotkey("CP\r");
    t_nl();
    return key == 'C' ? corp_code() : player_owner_code(me);
}

// The two kinds of mine field in a sector and on a ship.
struct mine_kind {
    // Selects which set of fields the accessors below return. They return references, so pick_up
    // and lay change the records in place with one body of code for both kinds.
    bool armid;
    int32_t& field(sector_rec& s) const { return armid ? s.armids : s.limpets; }
    int32_t& owner(sector_rec& s) const { return armid ? s.armid_owner : s.limpet_owner; }
    int32_t& carried(player_rec& p) const { return armid ? p.armids : p.limpets; }
};

// Moves n mines from the sector to the ship under the lock, when they are still
// there, still friendly and still fit.
void pick_up(int32_t sector, const mine_kind& k, int32_t n) {
    db_lock();
    sector_rec& s = db.sectors[sector];
    player_rec& p = cur();
    // Both kinds share one hull limit: with a limit of 50, 20 Armids and 10 Limpets aboard leave
    // room for 20 more of either.
    const int64_t room = static_cast<int64_t>(hull(p.ship_type).max_mines) - p.armids - p.limpets;
    // The count was chosen before the lock was taken, so every condition is tested again here; if
    // one fails, neither record changes.
    if (p.sector == sector && !p.dead && k.field(s) >= n && owner_friendly(k.owner(s), me) && room >= n) {
        k.field(s) -= n;
        k.carried(p) += n;
        // An emptied field goes back to nobody, so the next trader to lay mines starts a fresh
        // one.
        if (k.field(s) == 0) k.owner(s) = owner_nobody;
        db_dirty_sec(sector);
        db_dirty_pl(me);
    }
    db_unlock();
    t_out("|11Mines recovered.|07\n");
}

// Moves n mines from the ship to the sector's field under the lock; the whole
// field then answers to the new owner code.
void lay(int32_t sector, const mine_kind& k, int32_t n, int32_t code) {
    db_lock();
    sector_rec& s = db.sectors[sector];
    player_rec& p = cur();
    // The owner was chosen before the lock. If the trader has since left or changed corporation,
    // the code no longer matches his own and the mines would go to a corporation that is not his.
    const bool corp_gone = is_corp_code(code) && code != corp_code();
    // The sum is taken in 64 bits, so a field that would pass INT32_MAX is refused instead of
    // wrapping negative.
    if (p.sector == sector && !p.dead && k.carried(p) >= n && !corp_gone &&
        !(k.field(s) > 0 && !owner_friendly(k.owner(s), me)) && static_cast<int64_t>(k.field(s)) + n <= INT32_MAX) {
        k.carried(p) -= n;
        k.field(s) += n;
        // Ten personal mines laid on a corporate field of 50 make 60 personal mines.
        k.owner(s) = code;
        db_dirty_sec(sector);
        db_dirty_pl(me);
    }
    db_unlock();
    t_out("|11Mines deployed.|07\n");
}

}  // namespace

// Deploying and recalling are one operation: fighters aboard and in the sector form a single pool,
// the trader says how many stay, and the rest go aboard. With 300 here and 200 aboard, an answer
// of 100 leaves 400 aboard.
void cmd_fighters() {
    db_refresh();
    const int32_t sector = cur().sector;
    if (in_fedspace(sector)) {
        t_out("|12The Federation does not allow private fighters in FedSpace.|07\n");
        return;
    }
    if (!db_sector_ok(sector)) return;
    const sector_rec& s = db.sectors[sector];
    // Past this point the sector's fighters count as the trader's to redistribute, so a hostile
    // group has to be ruled out first.
    if (hostile_figs(s)) {
        t_out("|12You must destroy the hostile fighters here first.|07\n");
        return;
    }
    const int32_t here = nonneg(s.fighters);
    const int32_t aboard = nonneg(cur().fighters);
    const int64_t total = static_cast<int64_t>(here) + aboard;
    fit_printf("|07You have |15%s|07 fighters aboard and |15%s|07 in the sector (%s available).\n", commas(aboard),
             commas(here), commas(total));
    if (s.toll_credits > 0) t_printf("|07The toll fighters have collected |14%s|07 credits.\n", commas(s.toll_credits));

    t_printf("|05How many fighters do you want defending this sector? |07[|14%s|07] ", commas(here));
    // Starting from the present count makes that the answer when read_num stores nothing.
    int64_t want = here;
    read_num(&want, 9);
    // The pool is 64-bit but the sector's field is 32-bit, so the last test keeps the later cast
    // exact.
    if (want < 0 || want > total || want > INT32_MAX) {
        t_out("|12You don't have that many.|07\n");
        return;
    }
    const int32_t max_aboard = hull(cur().ship_type).max_fighters;
    // With a pool of 500 and a hull limit of 300, at least 200 must stay in the sector.
    if (total - want > max_aboard) {
        t_printf("|12Your ship can only carry %s fighters.|07\n", commas(max_aboard));
        return;
    }

    // Leaving no fighters skips both questions, and the sector then belongs to nobody.
    int32_t code = owner_nobody;
    int32_t mode = -1;  // -1: the mode stays as it is
    if (want > 0) {
        code = ask_owner("|05Should these be (C)orporate or (P)ersonal fighters? |07");
        t_out("|05Should they be (D)efensive, (O)ffensive or charge a (T)oll? |07");
        const int key = t_hotkey("DOT\r");
        t_nl();
        mode = key == 'O' ? fig_offensive : key == 'T' ? fig_toll : fig_defensive;
    }

    // All questions are answered before the lock is taken, so it is never held while the trader
    // types.
    db_lock();
    sector_rec& sl = db.sectors[sector];
    player_rec& p = cur();
    // Another node may have attacked the group, added to it or taken from it,
    // moved the trader, or taken him out of the corporation meanwhile.
    const int64_t now_total = static_cast<int64_t>(nonneg(sl.fighters)) + nonneg(p.fighters);
    // Only the sum is compared, not the split: the result depends on the pool and the answer
    // alone, so fighters shifted between ship and sector do no harm.
    if (hostile_figs(sl) || now_total != total || p.sector != sector || p.dead ||
        (is_corp_code(code) && code != corp_code())) {
        db_unlock();
        t_out(situation_changed);
        return;
    }
    p.fighters = static_cast<int32_t>(total - want);
    // Tolls that do not fit in the trader's purse stay with the fighters.
    const int64_t room = static_cast<int64_t>(INT32_MAX) - nonneg(p.credits);
    // With 2,147,483,000 credits in the purse there is room for 647; of 1,000 in tolls, 647 are
    // paid and 353 stay.
    const int32_t paid = sl.toll_credits > 0 ? static_cast<int32_t>(sl.toll_credits < room ? sl.toll_credits : room) : 0;
    p.credits += paid;
    sl.toll_credits = sl.toll_credits > 0 ? sl.toll_credits - paid : 0;
    sl.fighters = static_cast<int32_t>(want);
    sl.fig_owner = code;
    if (mode >= 0) sl.fig_mode = mode;
    db_dirty_sec(sector);
    db_dirty_pl(me);
    db_unlock();
    t_printf("|11Done.  You have %s fighters aboard and %s deployed here.|07\n", commas(total - want), commas(want));
}

void cmd_mines() {
    db_refresh();
    const int32_t sector = cur().sector;
    if (in_fedspace(sector)) {
        t_out("|12Mines are prohibited in FedSpace.|07\n");
        return;
    }
    if (!db_sector_ok(sector)) return;
    t_out("|05(A)rmid or (L)impet mines? |07");
    const int which = t_hotkey("ALQ\r");
    t_nl();
    if (which != 'A' && which != 'L') return;
    const mine_kind k{which == 'A'};
    sector_rec& s = db.sectors[sector];
    // Tested here to spare the trader the questions; lay and pick_up test it again under the lock.
    if (k.field(s) > 0 && !owner_friendly(k.owner(s), me)) {
        t_out("|12Someone else's mines already hold this sector.|07\n");
        return;
    }
    const int32_t carried = nonneg(k.carried(cur()));
    const int32_t deployed = nonneg(k.field(s));
    t_printf("|07You carry |15%s|07; |15%s|07 are deployed here.\n|05(D)eploy or (P)ick up? |07", commas(carried),
             commas(deployed));
    const int key = t_hotkey("DPQ\r");
    t_nl();

    if (key == 'P') {
        const player_rec& p = cur();
        const int64_t room = static_cast<int64_t>(hull(p.ship_type).max_mines) - p.armids - p.limpets;
        // The offer is the smaller of room and field, and zero when the ship is already over its
        // limit: 60 mines aboard against a limit of 50 give a room of -10.
        const int32_t offer = static_cast<int32_t>(room < deployed ? std::max<int64_t>(room, 0) : deployed);
        const int32_t n = ask_up_to("How many?", offer);
        // Zero or less must stop here: pick_up and lay test only upper bounds, and a negative
        // count would move mines the wrong way.
        if (n <= 0) return;
        pick_up(sector, k, n);
    } else if (key == 'D') {
        const int32_t n = ask_up_to("How many?", carried);
        if (n <= 0) return;
        const int32_t code = ask_owner("|05(C)orporate or (P)ersonal? |07");
        lay(sector, k, n, code);
    }
}

void cmd_show_fighters() {
    db_refresh();
    const player_rec& p = cur();
    const int32_t mine = player_owner_code(me);
    const int32_t corp = corp_owner_code(p.corp);
    t_out("\n|15Deployed Fighter Scan|07\n|10 Sector    Fighters   Personal/Corp  Mode       Tolls|07\n");
    t_more_on();
    int sectors = 0;
    int64_t total = 0;
    // Sector numbers start at 1. When the listing is aborted, the totals below cover only the
    // sectors reached.
    for (int32_t n = 1; n <= db.hdr.num_sectors && !t_aborted(); n++) {
        const sector_rec& s = db.sectors[n];
        if (s.fighters <= 0 || (s.fig_owner != mine && s.fig_owner != corp)) continue;
        t_printf(" |11%6d  |15%10s   |14%-12s   |07%-9s %8s\n", n, commas(s.fighters),
                 is_corp_code(s.fig_owner) ? "Corporate" : "Personal", mode_name(s.fig_mode), commas(s.toll_credits));
        sectors++;
        total += s.fighters;
    }
    t_more_off();
    t_printf("|07%d sector%s, %s fighters in total.\n", sectors, sectors == 1 ? "" : "s", commas(total));
}

void cmd_show_mines() {
    db_refresh();
    const player_rec& p = cur();
    const int32_t mine = player_owner_code(me);
    const int32_t corp = corp_owner_code(p.corp);
    auto ours = [&](int32_t owner) { return owner == mine || owner == corp; };
    t_out("\n|15Deployed Mine Scan|07\n|10 Sector    Armids   Limpets|07\n");
    t_more_on();
    for (int32_t n = 1; n <= db.hdr.num_sectors && !t_aborted(); n++) {
        const sector_rec& s = db.sectors[n];
        // Each kind is judged by its own owner, so a stranger's Limpets beside the trader's Armids
        // show as 0.
        const int32_t armids = ours(s.armid_owner) ? nonneg(s.armids) : 0;
        const int32_t limpets = ours(s.limpet_owner) ? nonneg(s.limpets) : 0;
        if (armids > 0 || limpets > 0) t_printf(" |11%6d  |15%8s  %8s|07\n", n, commas(armids), commas(limpets));
    }
    t_more_off();
    t_out("\n|15Activated Limpets|07\n");
    // This list runs after paging is off and does not test t_aborted(), so it appears even when
    // the sector scan was cut short.
    for (int i = 0; i < db.hdr.max_players; i++) {
        const player_rec& t = db.players[i];
        if (t.in_use && t.limpet_owner != owner_nobody && ours(t.limpet_owner))
            t_printf(" |07Attached to |11%s|07, now in sector |14%d|07\n", field_plain(t.alias).c_str(), t.sector);
    }
}
