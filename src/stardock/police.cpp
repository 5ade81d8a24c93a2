// The Federal Space Police HQ: the Federal Commission, the Ten Most Wanted, the
// rewards traders post on each other, and Limpet mine removal.
#include <string>

#include "db/sidefiles.h"
#include "rules/kit.h"
#include "stardock/stardock_internal.h"
#include "term/term.h"

namespace {

// Runs a menu whose actions change trader records shared with other nodes. Each change is made in
// two steps: a quick test and any prompts without the lock, then db_lock and the same conditions
// tested again on the fresh record, because credits or standing may have moved while the trader
// was typing. Text for later messages is copied before db_unlock, and printing and news follow
// after it. The ranking behind the wanted screen is a separate function outside the menu and takes
// no lock.
constexpr int32_t commission_needs = 1000;  // alignment and experience, both
constexpr int32_t limpet_removal_price = 5000;
// The longest name read at the reward prompt; most_wanted pads its name column to the same 23.
constexpr int name_max = 23;
constexpr int wanted_max = 10;

void commission() {
    const player_rec& p = cur();
    if (p.fed_commission) {
        t_out("|07You already hold a commission, officer.\n");
        return;
    }
    if (p.alignment < commission_needs || p.experience < commission_needs) {
        t_out("|07\"Come back when you've proven yourself: at least 1,000 alignment\nand 1,000 experience.\"\n");
        return;
    }
    db_lock();
    player_rec& q = cur();
    // Decides the award, since the test above ran without the lock. If another node granted the
    // commission or lowered a score in between, nothing is written and no news goes out.
    const bool granted = !q.fed_commission && q.alignment >= commission_needs && q.experience >= commission_needs;
    if (granted) {
        q.fed_commission = 1;
        db_dirty_pl(me);
    }
    const std::string alias = field_plain(q.alias);
    db_unlock();
    if (!granted) return;
    t_out("|11The Commissioner pins the Federation star to your collar.\nYou may now purchase an Imperial StarShip.|07\n");
    news_add("%s was awarded a Federal Commission.", alias.c_str());
}

void most_wanted() {
    t_out("\n|12          The Ten Most Wanted\n|04 Rank  Trader                   Alignment   Reward|07\n");
    int wanted[wanted_max];
    const int n = wanted_list(wanted, wanted_max);
    for (int k = 0; k < n; k++) {
        const player_rec& p = db.players[wanted[k]];
        t_printf(" %3d   %-23s %10s %9s\n", k + 1, field_plain(p.alias).c_str(), commas(p.alignment), commas(p.bounty));
    }
    if (n == 0) t_out("  The galaxy is remarkably law abiding today.\n");
}

void post_reward() {
    t_out("|05Post a reward on which trader? |07");
    char name[name_max + 1];
    if (t_getstr(name, name_max, t_in_no_global) == 0) return;
    db_refresh();
    const int target = find_player_partial(name);
    // Traders can't post a reward on themselves, and they get the same answer as for an unknown
    // name.
    if (target < 0 || target == me) {
        t_out("|12No such trader.|07\n");
        return;
    }
    t_out("|05How many credits? |07");
    const int32_t amount = t_getnum(0, 0, nonneg(cur().credits));
    if (amount <= 0) return;

    db_lock();
    player_rec& p = cur();
    player_rec& t = db.players[target];
    const bool covered = p.credits >= amount && t.in_use;
    // The reward is credited before the poster is charged, and only when he can cover it, so a
    // bounty that can't grow costs him nothing. With 2,147,483,000 already posted, another 1,000
    // would pass the 32-bit limit and is refused.
    const bool posted = covered && sd_credit(t.bounty, amount);
    if (posted) {
        p.credits = clamp32(p.credits - amount);
        db_dirty_pl(me);
        db_dirty_pl(target);
    }
    const std::string alias = field_plain(t.alias);
    db_unlock();
    // Only a full bounty is explained; credits spent meanwhile or a target no longer in use end
    // the request silently.
    if (covered && !posted) t_out("|12The police can't hold a reward that large.|07\n");
    if (!posted) return;
    news_add("A reward of %s credits was posted on %s.", commas(amount), alias.c_str());
    t_out("|11The officer files your reward.|07\n");
}

void remove_limpet() {
    const player_rec& p = cur();
    if (p.limpet_owner == 0) {
        t_out("|07Your hull is clean.\n");
        return;
    }
    if (p.credits < limpet_removal_price) {
        t_out("|12You can't afford it.|07\n");
        return;
    }
    db_lock();
    // Only a hull that still carries the mine pays for the crew.
    const int done = cur().limpet_owner != 0 && sd_pay(limpet_removal_price);
    // Cleared only after payment, under the same lock, so the fee and the removal happen together
    // or not at all.
    if (done) cur().limpet_owner = 0;
    db_unlock();
    if (done) t_out("|11A crew scrapes a Limpet mine off your hull.|07\n");
}

void claims() {
    t_out("|07Rewards are paid automatically when a wanted trader is destroyed.\n"
          "Check your Galactic M.A.I.L. for payment notices.\n");
}

void draw_police() {
    db_refresh();
    t_out("\n|15<< Federal Space Police HQ >>|07\n"
          "|10<A>|07 Apply for a Federal Commission   |10<E>|07 Examine the Ten Most Wanted\n"
          "|10<P>|07 Post a reward on someone          |10<L>|07 Remove Limpet mines (5,000 cr)\n"
          "|10<C>|07 Claim a reward                    |10<Q>|07 Leave\n|05Your choice? |07");
}

// The keys and the 5,000 price are also typed out in draw_police, so a change here or to
// limpet_removal_price needs that text changed too.
constexpr menu_item police_items[] = {
    {'A', commission}, {'E', most_wanted}, {'P', post_reward}, {'L', remove_limpet},
    {'C', claims},     {'Q', menu_close},  {key_enter, menu_close},
};

}  // namespace

void sd_police() { menu_run(police_items, "", draw_police); }

// Picks the lowest unlisted alignment once per pass, with out itself serving as the record of who
// is already listed. Alignments -50, 10, -300, -50 in slots 0 to 3 give 2, 0, 3 and a return of 3.
int wanted_list(int* out, int cap) {
    int n = 0;
    if (!db.players) return 0;
    while (n < cap) {
        int best = -1;
        for (int i = 0; i < db.hdr.max_players; i++) {
            const player_rec& p = db.players[i];
            if (!p.in_use || p.alignment >= 0) continue;
            bool listed = false;
            for (int k = 0; k < n && !listed; k++) listed = out[k] == i;
            // Strictly lower only: on a tie the lower slot, met first, keeps its place.
            if (!listed && (best < 0 || p.alignment < db.players[best].alignment)) best = i;
        }
        // A full pass without a candidate means every negative trader is listed, so the list may
        // end short of cap.
        if (best < 0) break;
        out[n++] = best;
    }
    return n;
}
