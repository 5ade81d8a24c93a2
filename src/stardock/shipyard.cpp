// The Federation Shipyards: a new ship against the trade-in of the old one, a new
// registration, the catalogue and the shipyard's surplus of holds, fighters and
// shields.
#include <algorithm>
#include <string>

#include "db/sidefiles.h"
#include "info/info.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "shop/shop.h"
#include "stardock/stardock_internal.h"
#include "term/term.h"

namespace {

// Sells hulls and new names to the current trader. A purchase is quoted from the record as last
// read, then worked out again under the lock, so the price paid can differ from the one shown if
// the old ship changed meanwhile. Once the deal stands, refit_ship rebuilds the record around the
// new hull, while credits, name and build date are set by buy_ship. A change of name is simpler:
// read the text, then pay and write it under one lock.
constexpr int32_t registration_price = 5000;
constexpr int ship_name_max = 27;
// Codes compared with a ship type's restriction field; any other value leaves the ship open to
// everyone.
constexpr int32_t restrict_commission = 1;
constexpr int32_t restrict_ceo = 2;

const char* restriction_note(int32_t restriction) {
    if (restriction == restrict_commission) return " (Federal Commission required)";
    if (restriction == restrict_ceo) return " (Corporate C.E.O. only)";
    return "";
}

// 1 when the trader commands his corporation.
bool is_ceo(const player_rec& p) {
    // The corporation number is checked before it is used as an index. The ceo field is compared
    // with the slot plus one, so the trader in slot 4 matches 5. Because the test uses me, p must
    // be the current trader's record.
    return db_corp_ok(p.corp) && db.corps[p.corp].in_use && db.corps[p.corp].ceo == me + 1;
}

// The refusal a restricted ship gives this trader; null when he may buy it.
const char* refusal(const ship_type& t, const player_rec& p) {
    if (t.restriction == restrict_ceo && !is_ceo(p)) return "|12Only a corporate C.E.O. may command a FlagShip.|07\n";
    if (t.restriction == restrict_commission && !p.fed_commission)
        return "|12The Federation sells that ship only to commissioned officers.|07\n";
    return nullptr;
}

void buy_ship() {
    db_refresh();
    const int32_t value = ship_value(cur());
    t_out("\n|15Ships for sale|07\n");
    // The highest number on sale, which ends the listing and bounds the answer below.
    int last = 0;
    for (int i = 1; i < nships; i++)
        if (ships[i].for_sale) last = i;
    for (int i = 1; i <= last; i++) {
        if (!ships[i].for_sale) continue;
        t_printf("|10%2d|07 %-20s |14%9s|07 cr%s\n", i, ships[i].name, commas(ships[i].cost),
                 restriction_note(ships[i].restriction));
    }
    t_printf("\n|07Your |11%s|07 and everything aboard is worth |15%s|07 in trade.\n", hull_of(cur()).name,
             commas(value));
    t_out("|05Buy which ship (0 to cancel)? |07");
    int64_t pick = 0;
    // The range tests come before ships[pick] is read, so a number outside the list never becomes
    // an index. Gaps in the list are refused by the last test.
    if (!read_num(&pick, 3) || pick <= 0 || pick > last || !ships[pick].for_sale) return;
    const int32_t type = static_cast<int32_t>(pick);
    const ship_type& t = ships[type];
    if (const char* why = refusal(t, cur())) {
        t_out(why);
        return;
    }
    // Negative when the old ship is worth more than the new one: a cost of 40,000 against a value
    // of 55,000 gives -15,000, shown as 15,000 to receive.
    const int64_t difference = int64_t{t.cost} - value;
    fit_printf("|07The %s costs %s; after trade-in you %s |15%s|07 credits.\n", t.name, commas(t.cost),
             difference >= 0 ? "pay" : "receive", commas(difference >= 0 ? difference : -difference));
    if (difference > cur().credits) {
        t_out("|12You can't afford it.|07\n");
        return;
    }
    t_out("|05Make the deal? |07");
    if (!t_yesno(0)) return;
    t_out("|05What do you want to name her? |07");
    char name[ship_name_max + 1];
    t_getstr(name, ship_name_max, 0);
    // A name that is empty once stripped falls back to the name of the ship type.
    if (str_plain(name) == 0) str_ncpy(name, t.name, sizeof name);

    db_lock();
    player_rec& p = cur();
    // The ship, its gear and the credits may all have changed on another node.
    const int64_t due = int64_t{t.cost} - ship_value(p);
    // Kept in 64 bits because a valuable trade-in can lift the balance past what the credits field
    // holds; fits tests that before the value is narrowed.
    const int64_t after = int64_t{p.credits} - due;
    const bool allowed = refusal(t, p) == nullptr;
    const bool covered = allowed && after >= 0;
    const bool fits = after <= INT32_MAX;
    if (covered && fits) {
        p.credits = static_cast<int32_t>(after);
        // Must come after due is worked out, since it overwrites the ship type and gear that
        // ship_value prices.
        refit_ship(p, type);
        str_ncpy(p.ship_name, name, sizeof p.ship_name);
        p.date_built = plat_today();
        db_dirty_pl(me);
    }
    const std::string alias = field_plain(p.alias);
    db_unlock();
    // Only the overflow gets a message here; a lost right to the ship or missing credits end the
    // deal silently.
    if (covered && !fits) t_out("|12You can't carry that many credits; bank some first.|07\n");
    if (!covered || !fits) return;
    t_printf("|11Congratulations on your new %s, the %s!|07\n", t.name, name);
    news_add("%s took delivery of a new %s.", alias.c_str(), t.name);
}

void registration() {
    if (cur().credits < registration_price) {
        t_out("|12You can't afford the paperwork.|07\n");
        return;
    }
    t_out("|05New ship name? |07");
    char name[ship_name_max + 1];
    // An empty name cancels before any money moves.
    if (sd_read_text(name, ship_name_max) == 0) return;
    db_lock();
    const int paid = sd_pay(registration_price);
    if (paid) str_ncpy(cur().ship_name, name, sizeof cur().ship_name);
    db_unlock();
    if (paid) t_out("|11Fresh papers, fresh paint.  Nobody will recognise her now.|07\n");
}

// Gives class0_shop, which takes an argument, the plain form the menu table needs.
void surplus() { class0_shop(1); }

void draw_shipyards() {
    t_out("\n|15<< Federation Shipyards >>|07\n"
          "|10<B>|07 Buy a new ship        |10<E>|07 Examine ship specs\n"
          "|10<P>|07 Buy Class 0 items     |10<R>|07 Change ship registration (5,000 cr)\n"
          "|10<Q>|07 Leave\n|05Your choice? |07");
}

constexpr menu_item shipyard_items[] = {
    {'B', buy_ship}, {'E', cmd_ship_catalog}, {'P', surplus}, {'R', registration},
    {'Q', menu_close}, {key_enter, menu_close},
};

}  // namespace

void sd_shipyards() { menu_run(shipyard_items, "", draw_shipyards); }

// Changes the record in place without locking or marking it, so the caller must do both, as
// buy_ship does.
void refit_ship(player_rec& p, int32_t type) {
    const ship_type& t = hull(type);
    p.ship_type = type;
    // Set before the cargo is cut, because the room below starts from this figure.
    p.holds = t.init_holds;
    p.fighters = p.shields = p.photons = p.probes = p.beacons = p.genesis = p.armids = p.limpets = 0;
    p.lr_scanner = p.planet_scanner = p.twarp_type = 0;
    p.corbomite = std::min(p.corbomite, t.max_corbomite);
    // Each load keeps what it can of the room the earlier ones left.
    int32_t room = nonneg(p.holds);
    // With 20 holds, loads of 10, 8, 5 and 4 become 10, 8, 2 and 0. A negative load counts as 0,
    // so it can't add room for the ones after it.
    for (int32_t* load : {&p.cargo[0], &p.cargo[1], &p.cargo[2], &p.colonists}) {
        *load = std::min(nonneg(*load), room);
        room -= *load;
    }
}
