// The StarDock hub: the menu of the six establishments, the cinema, and the small
// pieces every money movement of the StarDock is made of.
#include <array>

#include "rules/kit.h"
#include "stardock/stardock_internal.h"
#include "term/term.h"

namespace {

constexpr int32_t ticket_price = 5;

constexpr std::array films = {
    "\"Revenge of the Ferrengi\" - three hours of haggling.  Gripping.",
    "\"Sector 1\" - a documentary about the traffic jams at Terra.",
    "\"The Last Citadel\" - the Quasar Cannon scene is worth the ticket.",
    "\"Port Pair\" - a romance between a Class 1 and a Class 2.",
    "\"Escape Pod\" - ninety minutes in a very small room.",
};

void draw_hub() {
    t_out("\n|15<< StarDock >>|07\n"
          "|10<H>|07 Stellar Hardware Emporium   |10<S>|07 Federation Shipyards\n"
          "|10<G>|07 2nd National Galactic Bank  |10<P>|07 Federal Space Police HQ\n"
          "|10<T>|07 The Lost Trader's Tavern    |10<C>|07 The CinePlex Videon Theatres\n"
          "|10<Q>|07 Return to your ship\n|05StarDock command? |07");
}

constexpr menu_item hub_items[] = {
    {'H', sd_emporium}, {'S', sd_shipyards}, {'G', sd_bank},    {'P', sd_police},
    {'T', sd_tavern},   {'C', sd_cinema},    {'Q', menu_close}, {key_enter, menu_close},
};

}  // namespace

void cmd_stardock() { menu_run(hub_items, "", draw_hub); }

void sd_cinema() {
    // This early test only supplies the message. The payment is decided by sd_pay under the lock,
    // and if that fails no film is shown.
    if (cur().credits < ticket_price) {
        t_out("|12Tickets are 5 credits.|07\n");
        return;
    }
    db_lock();
    const int paid = sd_pay(ticket_price);
    db_unlock();
    if (paid) t_printf("|07Tonight's feature: %s\n", films[rnd(films.size())]);
}

// Takes the amount from the current trader's credits, or changes nothing and returns 0. It takes
// no lock itself, so callers hold db_lock around it. A negative amount is refused because
// subtracting it would add credits.
int sd_pay(int64_t amount) {
    player_rec& p = cur();
    if (amount < 0 || p.credits < amount) return 0;
    p.credits = clamp32(p.credits - amount);
    db_dirty_pl(me);
    return 1;
}

// All or nothing: 2,147,483,000 plus 647 just fits, plus 648 is refused with the balance
// untouched. It marks no record dirty; that stays with the caller, who knows whose balance it is.
int sd_credit(int32_t& balance, int64_t amount) {
    const int64_t sum = static_cast<int64_t>(balance) + amount;
    if (amount < 0 || sum > INT32_MAX) return 0;
    balance = static_cast<int32_t>(sum);
    return 1;
}

// The buffer needs maxlen + 1 bytes, and the result is what str_plain returns, not t_getstr's.
int sd_read_text(char* buf, int maxlen) {
    t_getstr(buf, maxlen, t_in_no_global);
    return str_plain(buf);
}
