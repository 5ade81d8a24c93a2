// The Stellar Hardware Emporium: counted equipment bought by quantity within the
// ship's limits, and the fitted gadgets (scanners, TransWarp, the Psychic Probe)
// bought one at a time.
#include <algorithm>

#include "rules/kit.h"
#include "stardock/stardock_internal.h"
#include "term/term.h"

namespace {

// What the emporium stocks whatever the ship.
constexpr int32_t max_atomic_dets = 5;
constexpr int32_t max_cloaks = 5;
constexpr int32_t max_probes = 30;
constexpr int32_t max_disrupters = 25;

// A fitted gadget's price stands here and again in the text of draw_emporium, and for scanners and
// drives also in their own prompts, so a change of price has to be made in each place.
constexpr int32_t planet_scanner_price = 30000;
constexpr int32_t density_scanner_price = 6000;
constexpr int32_t holo_scanner_price = 25000;
// Indexed by drive type, so type 2 costs twarp_prices[2] = 80,000. Slot 0 only fills the place of
// "no drive"; twarp looks up 1 or 2.
constexpr int32_t twarp_prices[3] = {0, 50000, 80000};
constexpr int32_t psychic_probe_price = 10000;

// Like the other room functions, this gives the limit less what is aboard: 3 detonators leave 5 -
// 3 = 2. A record already over its limit gives a negative room, which ask_qty turns into an offer
// of 0 and sd_buy refuses.
int64_t room_dets(const player_rec& p) { return max_atomic_dets - int64_t{p.atomic_dets}; }
int64_t room_beacons(const player_rec& p) { return int64_t{hull_of(p).max_beacons} - p.beacons; }
int64_t room_corbomite(const player_rec& p) { return int64_t{hull_of(p).max_corbomite} - p.corbomite; }
int64_t room_cloaks(const player_rec& p) { return max_cloaks - int64_t{p.cloaks}; }
int64_t room_probes(const player_rec& p) { return max_probes - int64_t{p.probes}; }
// Armid and Limpet mines share the ship's mine racks.
int64_t room_mines(const player_rec& p) {
    // Both counts come off one maximum: racks for 50 holding 20 Armid and 10 Limpet mines have
    // room for 20 more of either kind.
    return int64_t{hull_of(p).max_mines} - nonneg(p.armids) - nonneg(p.limpets);
}
// The hull's has_photon is used as a number here, the count of missiles it can carry, while
// sell_photons tests it as a yes or no.
int64_t room_photons(const player_rec& p) { return int64_t{hull_of(p).has_photon} - p.photons; }
int64_t room_disrupters(const player_rec& p) { return max_disrupters - int64_t{p.disrupters}; }
int64_t room_genesis(const player_rec& p) { return int64_t{hull_of(p).max_genesis} - p.genesis; }

// One item sold by the count.
struct counted_item {
    const char* name;  // as the quantity prompt names it
    int32_t price;
    // The counter to raise, as a pointer to member, so that sell and sd_buy can serve every
    // counted item without knowing which it is.
    int32_t player_rec::*field;
    // Called twice per sale: by sell on the record shown, then by sd_buy under the lock on the
    // fresh one. It must therefore judge by the record it is given.
    room_fn room;
    const char* done;  // the confirmation
};

constexpr counted_item dets{"Atomic Detonators", 15000, &player_rec::atomic_dets, room_dets,
                            "Detonators loaded - handle with care."};
constexpr counted_item beacons{"Marker Beacons", 100, &player_rec::beacons, room_beacons, "Beacons stowed."};
// Each level adds 30 points to the blast that destroy_player_ship turns on the trader who destroys
// this ship, so 10 levels deal 300.
constexpr counted_item corbomite{"Corbomite levels", 1000, &player_rec::corbomite, room_corbomite,
                                 "Corbomite device upgraded."};
constexpr counted_item cloaks{"Cloaking Devices", 25000, &player_rec::cloaks, room_cloaks,
                              "Cloaking device installed."};
constexpr counted_item probes{"Ether Probes", 3000, &player_rec::probes, room_probes, "Probes racked."};
constexpr counted_item armids{"Armid mines", 100, &player_rec::armids, room_mines, "Armid mines loaded."};
constexpr counted_item limpets{"Limpet mines", 250, &player_rec::limpets, room_mines, "Limpet mines loaded."};
constexpr counted_item photons{"Photon Missiles", 40000, &player_rec::photons, room_photons,
                               "Photon Missile loaded."};
constexpr counted_item disrupters{"Mine Disrupters", 6000, &player_rec::disrupters, room_disrupters,
                                  "Disrupters loaded."};
constexpr counted_item genesis{"Genesis Torpedoes", 20000, &player_rec::genesis, room_genesis,
                               "Genesis Torpedoes loaded."};

// Offers what the trader can both pay for and carry, and buys what he asks for.
void sell(const counted_item& item) {
    const player_rec& p = cur();
    // Rounded down to whole units: 50,000 credits pay for 3 detonators at 15,000, but with 4
    // already aboard the room of 1 makes the offer 1. Every item's price must stay above zero for
    // this division.
    const int64_t affordable = nonneg(p.credits) / item.price;
    const int64_t offer = std::min(affordable, item.room(p));
    const int32_t qty = ask_qty(item.name, clamp32(offer));
    // A refused or zero answer arrives as quantity 0, which sd_buy ignores, so it needs no test
    // here.
    sd_buy(qty, item.price, item.field, item.done, item.room);
}

void sell_dets() { sell(dets); }
void sell_beacons() { sell(beacons); }
void sell_corbomite() { sell(corbomite); }
void sell_cloaks() { sell(cloaks); }
void sell_probes() { sell(probes); }
void sell_disrupters() { sell(disrupters); }
void sell_genesis() { sell(genesis); }

void sell_mines() {
    t_out("|05(A)rmid or (L)impet mines? |07");
    const int k = t_hotkey("ALQ\r");
    t_nl();
    if (k == 'A') sell(armids);
    if (k == 'L') sell(limpets);
}

void sell_photons() {
    // Tested ahead of the sale so the trader learns why; sell alone would only show him an offer
    // of 0.
    if (hull_of(cur()).has_photon == 0) {
        t_out("|12Your ship cannot carry Photon Missiles.|07\n");
        return;
    }
    sell(photons);
}

// Fits a gadget at a level (1, or 2 for the better scanner or drive) for price
// under the lock, when the fresh record still has a lower one fitted and the
// credits still cover it. 1 when fitted.
int fit(int32_t price, uint8_t player_rec::*gadget, uint8_t level) {
    db_lock();
    player_rec& p = cur();
    // The level is compared first, so a gadget already fitted ends the test before sd_pay takes
    // any credits. With a level 2 scanner fitted, a request for level 1 fails on 2 < 1 and costs
    // nothing.
    const int done = p.*gadget < level && sd_pay(price);
    if (done) p.*gadget = level;
    db_unlock();
    return done;
}

void planet_scanner() {
    // The tests in this chain run without the lock and serve to pick the message; fit decides
    // again on the fresh record. If that has changed meanwhile, fit returns 0 and nothing is
    // printed.
    const player_rec& p = cur();
    if (!hull_of(p).has_pscan) {
        t_out("|12That scanner won't fit your ship.|07\n");
    } else if (p.planet_scanner) {
        t_out("|07You already have one.\n");
    } else if (p.credits < planet_scanner_price) {
        t_out("|12You can't afford it.|07\n");
    } else if (fit(planet_scanner_price, &player_rec::planet_scanner, 1)) {
        t_out("|11Planet Scanner installed.|07\n");
    }
}

// A density scanner is replaced by a holographic one at the full price; a
// holographic one is never traded down.
void lr_scanner() {
    if (!hull_of(cur()).has_lrscan) {
        t_out("|12Your ship can't mount a scanner.|07\n");
        return;
    }
    t_out("|05(D)ensity scanner 6,000 or (H)olographic scanner 25,000? |07");
    const int k = t_hotkey("DHQ\r");
    t_nl();
    if (k != 'D' && k != 'H') return;
    // The number is both the value stored in lr_scanner and the rank compared below, so the better
    // scanner must keep the higher one.
    const uint8_t level = k == 'H' ? 2 : 1;
    const int32_t price = level == 2 ? holo_scanner_price : density_scanner_price;
    const player_rec& p = cur();
    if (p.lr_scanner >= level) {
        t_out("|07You already have that.\n");
    } else if (p.credits < price) {
        t_out("|12You can't afford it.|07\n");
    } else if (fit(price, &player_rec::lr_scanner, level)) {
        t_out("|11Scanner installed.|07\n");
    }
}

// A type 2 drive over a type 1 costs the full price too.
void twarp() {
    // The hull's flag decides, while the ship names in the message are fixed text; giving another
    // hull the flag means editing the message too.
    if (!hull_of(cur()).has_twarp) {
        t_out("|12Only Imperial StarShips, Corporate FlagShips and Havoc GunStars take TransWarp.|07\n");
        return;
    }
    t_out("|05Type (1) TransWarp 50,000 or Type (2) TransWarp 80,000? |07");
    const int k = t_hotkey("12Q\r");
    t_nl();
    if (k != '1' && k != '2') return;
    const uint8_t level = k == '2' ? 2 : 1;
    const int32_t price = twarp_prices[level];
    const player_rec& p = cur();
    if (p.twarp_type >= level) {
        t_out("|07You already have that drive.\n");
    } else if (p.credits < price) {
        t_out("|12You can't afford it.|07\n");
    } else if (fit(price, &player_rec::twarp_type, level)) {
        t_out("|11TransWarp drive installed.|07\n");
    }
}

// There is no hull test, and neither strip nor kill in damage.cpp clears this field, so the probe
// outlasts the ship it was bought on.
void psychic_probe() {
    const player_rec& p = cur();
    if (p.psychic_probe) {
        t_out("|07You already have one.\n");
    } else if (p.credits < psychic_probe_price) {
        t_out("|12You can't afford it.|07\n");
    } else if (fit(psychic_probe_price, &player_rec::psychic_probe, 1)) {
        t_out("|11The Psychic Probe hums quietly in your trading console.|07\n");
    }
}

void draw_emporium() {
    db_refresh();
    t_out("\n|15<< Stellar Hardware Emporium >>|07\n\n"
          "|10<A>|07 Atomic Detonators    15,000   |10<M>|07 Space Mines   Armid 100 / Limpet 250\n"
          "|10<B>|07 Marker Beacons          100   |10<P>|07 Photon Missiles      40,000\n"
          "|10<C>|07 Corbomite (per level) 1,000   |10<R>|07 Long Range Scanners   6,000 / 25,000\n"
          "|10<D>|07 Cloaking Device      25,000   |10<S>|07 Mine Disrupters       6,000\n"
          "|10<E>|07 Ether Probes          3,000   |10<T>|07 Genesis Torpedoes    20,000\n"
          "|10<F>|07 Planet Scanner       30,000   |10<W>|07 TransWarp Drive  50,000 / 80,000\n"
          "|10<Y>|07 Psychic Probe        10,000   |10<Q>|07 Leave the Emporium\n");
    t_printf("\n|07You have |15%s|07 credits.\n|05Which item? |07", commas(cur().credits));
}

constexpr menu_item emporium_items[] = {
    {'A', sell_dets},      {'B', sell_beacons},   {'C', sell_corbomite}, {'D', sell_cloaks},
    {'E', sell_probes},    {'F', planet_scanner}, {'M', sell_mines},     {'P', sell_photons},
    {'R', lr_scanner},     {'S', sell_disrupters}, {'T', sell_genesis},  {'W', twarp},
    {'Y', psychic_probe},  {'Q', menu_close},     {key_enter, menu_close},
};

}  // namespace

void sd_emporium() { menu_run(emporium_items, "", draw_emporium); }

// Returns how many to buy, from 0 to offer. Too high an answer is refused outright, not cut down:
// 5 typed against an offer of 3 returns 0.
int32_t ask_qty(const char* name, int32_t offer) {
    if (offer < 0) offer = 0;
    t_printf("|05How many %s do you want |07[|14%s|07]? ", name, commas(offer));
    int64_t qty = offer;
    if (!read_num(&qty, 9)) return offer;
    if (qty > offer) {
        t_printf("|12You can only buy %s.|07\n", commas(offer));
        return 0;
    }
    return qty <= 0 ? 0 : static_cast<int32_t>(qty);
}

// Rechecks room and credits in one lock hold, then charges and loads together. A null room means
// no limit is checked.
void sd_buy(int32_t quantity, int32_t price, int32_t player_rec::*field, const char* text, room_fn room) {
    if (quantity <= 0) return;
    // Widened before multiplying, since a large quantity times the price can pass 32 bits: 100,000
    // x 40,000 is 4,000,000,000.
    const int64_t cost = int64_t{quantity} * price;
    db_lock();
    player_rec& p = cur();
    // The fresh record decides: another node may have spent the credits meanwhile.
    const bool fits = !room || room(p) >= quantity;
    // Room is settled before sd_pay runs, so goods that no longer fit are never charged for.
    const bool paid = fits && sd_pay(cost);
    if (paid) p.*field = sat_add(p.*field, quantity);
    // Copied while the lock is held, so the confirmation shows the balance this purchase left.
    const int32_t left = p.credits;
    db_unlock();
    if (!fits) return;
    if (!paid)
        t_out("|12You can't afford that.|07\n");
    else
        t_printf("|11%s|07  (%s credits left)\n", text, commas(left));
}
