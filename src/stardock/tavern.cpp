// The Lost Trader's Tavern: the announcement every trader sees at login, drinks
// and food, the chat table shared live with the other nodes, Tri-Cron with the
// game-wide jackpot, the grimy informant and the graffiti wall.
#include <algorithm>
#include <array>
#include <string>

#include "db/sidefiles.h"
#include "live/live.h"
#include "rules/kit.h"
#include "stardock/stardock_internal.h"
#include "term/term.h"

// Runs the tavern menu over two kinds of shared state: the current trader's record, and the game
// header with the notice, the graffiti and the jackpot. Prices are tested once without the lock
// for a quick refusal and again by sd_pay under it, so a purchase can still end silently if the
// credits went meanwhile. Tri-Cron takes the lock twice, for the entry and for the settlement, and
// plays its rounds between them. The flag below is raised only while the trader sits in the
// conversation loop.
int in_tavern = 0;

namespace {

constexpr int32_t notice_price = 500;
constexpr int32_t drink_price = 10;
constexpr int32_t food_price = 25;
constexpr int32_t gossip_price = 100;
constexpr int32_t locate_price = 5000;
constexpr int32_t jackpot_restart = 5000;
// The floor under the Tri-Cron entry, for jackpots too small for a 200th to matter.
constexpr int32_t least_entry = 100;
constexpr int tricron_rounds = 10;
constexpr int line_max = 150;
constexpr int name_max = 23;
constexpr int graffiti_max = 70;

// Each entry finishes the sentence begun in drink. The pick uses the array's size, so entries can
// be added freely.
constexpr std::array drinks = {
    "a Pan-Galactic Gargle Blaster. Your eyes water.",
    "a Saurian brandy, smooth and blue.",
    "a mug of something that's still moving.",
    "a Ferrengi ale - it tastes of greed.",
    "a glass of Terran water. The bartender looks offended.",
};

constexpr std::array gossip = {
    "\"They say the Ferrengi hide in the farthest dead end of the galaxy.\"",
    "\"Pair two ports that buy what the other sells and you'll be rich by Friday.\"",
    "\"Don't park in a traffic lane.  Somebody will take your fighters for target practice.\"",
    "\"Ocean worlds grow Organics like weeds.  Volcanic ones are all ore.\"",
    "\"A Citadel's Quasar Cannon eats Fuel Ore for breakfast.  Keep it stocked.\"",
    "\"Haggle!  Ports always have a little room in their prices.\"",
    "\"Limpet mines tell their owner where you are.  The police will scrape them off.\"",
};

// Pays a price under the lock; 1 when the fresh record covered it.
int pay_now(int32_t price) {
    // For purchases that change nothing but the credits. Where something else must change along
    // with the payment, as in announce, the caller takes the lock itself and calls sd_pay.
    db_lock();
    const int paid = sd_pay(price);
    db_unlock();
    return paid;
}

void announce() {
    if (cur().credits < notice_price) {
        t_out("|12The barkeep wants 500 credits to post it.|07\n");
        return;
    }
    t_out("|05Your announcement: |07");
    char text[line_max + 1];
    // An empty announcement leaves before anything is charged.
    if (sd_read_text(text, line_max) == 0) return;
    db_lock();
    const int paid = sd_pay(notice_price);
    if (paid) {
        // The whole field is rewritten, so nothing of a longer earlier notice stays.
        str_ncpy(db.hdr.tavern_notice, text, sizeof db.hdr.tavern_notice);
        str_ncpy(db.hdr.tavern_notice_by, field_plain(cur().alias).c_str(), sizeof db.hdr.tavern_notice_by);
        db_dirty_hdr();
    }
    db_unlock();
    if (paid) t_out("|11Posted by the door.|07\n");
}

void drink() {
    if (cur().credits < drink_price) {
        t_out("|12You can't even afford a drink.|07\n");
        return;
    }
    if (pay_now(drink_price)) t_printf("|07For 10 credits you get %s\n", drinks[rnd(drinks.size())]);
}

void food() {
    if (cur().credits < food_price) {
        t_out("|12No credits, no food.|07\n");
        return;
    }
    if (pay_now(food_price)) t_out("|07The Blue Plate Special arrives.  The food is blue.  The plate isn't.\n");
}

// The chat table: every line goes out at once to the traders sitting there on
// other nodes, whose lines arrive here while this prompt waits.
void conversation() {
    // The destructor lowers the flag on every way out, including the t_bail_out exception thrown
    // from a key wait when the call ends.
    struct seated {
        seated() { in_tavern = 1; }
        ~seated() { in_tavern = 0; }
    } chair;
    t_out("|06You pull up a chair at the crowded table.  Type to talk; blank line to leave.|07\n");
    for (;;) {
        t_out("|06> |07");
        char line[line_max + 1];
        if (t_getstr(line, line_max, t_in_no_global) == 0) return;
        // The tests run in order, so the jammed message appears only when the post itself fails. A
        // line with nothing left after stripping is not sent, but the trader keeps his seat.
        if (str_plain(line) > 0 && live_may_send(live_chat) && evt_post(evt_tavern, 0, me + 1, "%s", line) == 0)
            live_say_jammed();
    }
}

void tricron() {
    db_refresh();
    // Fixed here and used for both the charge and the settlement, so the game is played at the
    // quoted price even if the jackpot moves meanwhile.
    const int32_t entry = tricron_entry(db.hdr.tricron_jackpot);
    fit_printf("\n|15Tri-Cron|07 - the jackpot stands at |14%s|07 credits.  Entry costs |14%s|07.\n",
             commas(db.hdr.tricron_jackpot), commas(entry));
    t_out("Ten rounds against the house; win six to double your money,\nwin all ten for the jackpot.  Play? ");
    if (!t_yesno(0)) return;
    if (cur().credits < entry) {
        t_out("|12You can't afford the entry.|07\n");
        return;
    }
    db_lock();
    const int paid = sd_pay(entry);
    if (paid) {
        // Half the entry feeds the jackpot, rounded down: at a jackpot of 25,000 the entry is 125
        // and 62 is added. This happens before the rounds, so a jackpot winner also gets back his
        // own share.
        db.hdr.tricron_jackpot = sat_add(db.hdr.tricron_jackpot, entry / 2);
        db_dirty_hdr();
    }
    db_unlock();
    if (!paid) return;

    // The rounds run without the lock, as output printed under it would wait for the unlock.
    int wins = 0;
    for (int round = 1; round <= tricron_rounds; round++) {
        // Three separate rolls are added, which makes middling totals more common than extreme
        // ones.
        const int32_t mine = rnd_range(1, 6) + rnd_range(1, 6) + rnd_range(1, 6);
        const int32_t house = rnd_range(1, 6) + rnd_range(1, 6) + rnd_range(1, 6);
        const bool won = mine > house;  // ties go to the house
        if (won) wins++;
        t_printf("|07Round %2d: your crons |11%2d|07  house |12%2d|07  %s\n", round, mine, house,
                 won ? "|10win|07" : "|04lose|07");
    }

    db_lock();
    player_rec& p = cur();
    // The jackpot is whatever it is now: other players may have fed it meanwhile.
    const tricron_outcome o = tricron_settle(wins, entry, db.hdr.tricron_jackpot);
    db.hdr.tricron_jackpot = o.jackpot;
    // What the pocket cannot hold goes to the bank rather than being lost.
    const int64_t room = int64_t{INT32_MAX} - p.credits;
    // With 2,147,483,000 credits and a payout of 1,000 the pocket has room for 647, and the other
    // 353 go to the bank.
    const int64_t pocket = std::min(o.payout, room);
    p.credits = clamp32(p.credits + pocket);
    p.bank = sat_add(p.bank, o.payout - pocket);
    // Both the trader and the header changed, so both are marked before the lock is released.
    db_dirty_pl(me);
    db_dirty_hdr();
    const std::string alias = field_plain(p.alias);
    db_unlock();

    if (wins == tricron_rounds) {
        t_printf("|14*** JACKPOT!  You win %s credits! ***|07\n", commas(o.payout));
        news_add("%s hit the Tri-Cron jackpot for %s credits!", alias.c_str(), commas(o.payout));
    } else if (o.payout > 0) {
        t_printf("|11You won %d rounds and collect %s credits.|07\n", wins, commas(o.payout));
    } else {
        t_printf("|07You won only %d rounds.  The house thanks you.\n", wins);
    }
}

void buy_gossip() {
    if (cur().credits < gossip_price) {
        t_out("|12You don't have the credits.|07\n");
    } else if (pay_now(gossip_price)) {
        t_printf("|07%s\n", gossip[rnd(gossip.size())]);
    }
    // One piece of gossip or one refusal ends the talk with the informant and leads back to the
    // tavern.
    menu_close();
}

void locate() {
    // Called first so that every early return below also leaves the informant's menu.
    menu_close();
    if (cur().credits < locate_price) {
        t_out("|12You don't have the credits.|07\n");
        return;
    }
    t_out("|05Who? |07");
    char name[name_max + 1];
    if (t_getstr(name, name_max, t_in_no_global) == 0) return;
    db_refresh();
    const int target = find_player_partial(name);
    if (target < 0) {
        t_out("|07\"Never heard of 'em.\"\n");
        return;
    }
    db_lock();
    const player_rec& t = db.players[target];
    // The slot is tested before payment, so asking about a trader who has gone costs nothing. The
    // details are copied under the lock for use after it.
    const int paid = t.in_use && sd_pay(locate_price);
    const bool cloaked = t.cloaked;
    const int32_t sector = t.sector;
    const std::string alias = field_plain(t.alias);
    db_unlock();
    if (!paid) return;
    // The fee is already taken here. A cloaked trader is never revealed, and for others the
    // informant still comes up empty one time in four.
    if (cloaked || rnd(4) == 0)
        t_out("|07\"Haven't seen that one in days.\"  He pockets your credits anyway.\n");
    else
        t_printf("|07\"%s? Last I heard, around sector |14%d|07.\"\n", alias.c_str(), sector);
}

// The prices for these keys are typed into the prompt in informant, so the two must be changed
// together.
constexpr menu_item informant_items[] = {
    {'G', buy_gossip}, {'L', locate}, {'Q', menu_close}, {key_enter, menu_close},
};

void informant() {
    t_out("|07The grimy trader squints at you.  \"Information costs.  What'll it be?\"\n");
    menu_run(informant_items,
             "|10<G>|07 Gossip (100 cr)   |10<L>|07 Locate a trader (5,000 cr)   |10<Q>|07 Nothing\n|05? |07");
}

void facilities() {
    t_out("|07You read the graffiti on the wall:\n");
    for (const auto& line : db.hdr.graffiti) {
        // One byte more than the stored field, which leaves room for a terminator even when the
        // text fills the field completely.
        char text[sizeof line + 1];
        str_ncpy(text, field_str(line).c_str(), sizeof text);
        // The wall is shared: a line damaged on disk still must not drive this terminal.
        if (str_plain(text) > 0) t_printf("|08  %s|07\n", text);
    }
    t_out("|05Add your own? |07");
    if (!t_yesno(0)) return;
    t_out("|05: |07");
    char text[graffiti_max + 1];
    if (sd_read_text(text, graffiti_max) == 0) return;
    db_lock();
    int32_t slot = db.hdr.graffiti_next;
    // The index comes from the stored header, so a value outside the array is replaced by 0 before
    // it is used.
    if (slot < 0 || slot >= graffiti_lines) slot = 0;
    str_ncpy(db.hdr.graffiti[slot], text, sizeof db.hdr.graffiti[slot]);
    // Moves on one place and wraps after the last, so a full wall loses its oldest line first.
    db.hdr.graffiti_next = (slot + 1) % graffiti_lines;
    db_dirty_hdr();
    db_unlock();
}

void draw_tavern() {
    // Reads the shared data again before the menu is shown, so the quick price tests start from
    // recent credits.
    db_refresh();
    t_out("\n|15<< The Lost Trader's Tavern >>|07\n"
          "|10<A>|07 Make an announcement (500 cr)  |10<B>|07 Buy a drink        |10<E>|07 Order food\n"
          "|10<C>|07 Join the conversation          |10<G>|07 Play Tri-Cron\n"
          "|10<T>|07 Talk to the grimy trader\n"
          "|10<U>|07 Use the facilities             |10<Q>|07 Leave\n|05Your choice? |07");
}

constexpr menu_item tavern_items[] = {
    {'A', announce},   {'B', drink},      {'E', food},       {'C', conversation}, {'G', tricron},
    {'T', informant},  {'U', facilities}, {'Q', menu_close}, {key_enter, menu_close},
};

}  // namespace

void sd_tavern() { menu_run(tavern_items, "", draw_tavern); }

// A jackpot of 1,000,000 asks 5,000, while one of 10,000 would ask 50 and is raised to 100.
// Division rounds down, so the fee first passes 100 at a jackpot of 20,200.
int32_t tricron_entry(int32_t jackpot) { return std::max(jackpot / 200, least_entry); }

tricron_outcome tricron_settle(int wins, int32_t entry, int32_t jackpot) {
    // A negative stored jackpot pays 0 instead of taking credits away, and the restart value
    // repairs it.
    if (wins >= tricron_rounds) return {nonneg(jackpot), jackpot_restart};
    // The entry is widened before doubling so the product can't overflow. The jackpot stays whole,
    // as these winnings don't come out of it.
    if (wins >= 6) return {2 * int64_t{entry}, jackpot};
    return {0, jackpot};
}
