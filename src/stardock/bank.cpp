// The 2nd National Galactic Bank: deposits, withdrawals and transfers into
// another trader's account, each decided under the lock on fresh records so that
// no credit is made or lost however the nodes interleave.
#include <cstdio>
#include <string>

#include "db/sidefiles.h"
#include "rules/kit.h"
#include "stardock/stardock_internal.h"
#include "term/term.h"

namespace {

constexpr int name_max = 23;

void draw_bank() {
    db_refresh();
    const player_rec& p = cur();
    t_out("\n|15<< 2nd National Galactic Bank >>|07\n");
    t_printf("|07Balance: |15%s|07 credits.  On hand: |15%s|07 credits.\n", commas(p.bank), commas(p.credits));
    t_out("|10<D>|07 Deposit  |10<W>|07 Withdraw  |10<T>|07 Transfer to another trader  |10<Q>|07 Leave\n"
          "|05Your choice? |07");
}

// Moves an amount between the trader's pocket and his account; from and to are
// the two fields, in the direction of the movement. The answer defaults to all
// there is, and anything beyond that (or below 0) is asked again.
void move_money(const char* prompt, int32_t player_rec::*from, int32_t player_rec::*to) {
    const int32_t amount = ask_up_to(prompt, cur().*from);
    if (amount <= 0) return;

    db_lock();
    player_rec& p = cur();
    // Another node may have spent or moved the money since it was shown.
    const bool covered = p.*from >= amount;
    const bool fits = covered && sd_credit(p.*to, amount);
    if (fits) {
        p.*from = clamp32(p.*from - amount);
        db_dirty_pl(me);
    }
    db_unlock();
    if (covered && !fits) t_out("|12That would be more credits than the bank can count.|07\n");
}

void deposit() {
    move_money("Deposit how much?", &player_rec::credits, &player_rec::bank);
}

void withdraw() {
    move_money("Withdraw how much?", &player_rec::bank, &player_rec::credits);
}

void transfer() {
    t_out("|05Transfer to which trader? |07");
    char name[name_max + 1];
    if (t_getstr(name, name_max, t_in_no_global) == 0) return;
    db_refresh();
    const int to = find_player_partial(name);
    if (to < 0 || to == me) {
        t_out("|12No such trader.|07\n");
        return;
    }
    const std::string alias = field_plain(db.players[to].alias);
    t_printf("|05Transfer how much to %s? |07", alias.c_str());
    const int32_t amount = t_getnum(0, 0, nonneg(cur().credits));
    if (amount <= 0) return;

    db_lock();
    player_rec& p = cur();
    player_rec& r = db.players[to];
    // The sender may have spent the money and the slot may have been freed since.
    const bool covered = p.credits >= amount && r.in_use;
    const bool moved = covered && sd_credit(r.bank, amount);
    if (moved) {
        p.credits = clamp32(p.credits - amount);
        db_dirty_pl(me);
        db_dirty_pl(to);
    }
    const std::string sender = field_plain(p.alias);
    db_unlock();
    if (covered && !moved) t_out("|12That would be more credits than the bank can count.|07\n");
    if (!moved) return;

    char text[161];
    snprintf(text, sizeof text, "%s transferred %s credits into your bank account.", sender.c_str(),
             commas(amount));
    mail_send(to, "Galactic Bank", text, 1);
    t_out("|11Transfer complete.|07\n");
}

constexpr menu_item bank_items[] = {
    {'D', deposit}, {'W', withdraw}, {'T', transfer}, {'Q', menu_close}, {key_enter, menu_close},
};

}  // namespace

void sd_bank() { menu_run(bank_items, "", draw_bank); }
