// The sector screen on hand-built sectors, compared byte for byte with what the
// caller's terminal receives: every kind of line, its condition and its order.
#include "nav/nav_fixture.h"

#include "rules/rules.h"

namespace {

// Tests fill sector records by hand, and screen() carries them to the terminal: it saves the
// tables, drops old output, draws the sector and returns the bytes. Two tests compare the whole
// screen in colour through wire(), so an extra, missing or misplaced line fails them. The others
// switch ANSI off and search for single lines, because they vary just who owns or sees a thing.
// Zed in slot 0 is the viewer throughout; his corporation and explored sectors affect what is
// drawn, so tests set these before calling screen().
class ScreenTest : public NavTest {
protected:
    // The base SetUp switches ANSI off, so colours have to be turned on after it.
    void SetUp() override {
        NavTest::SetUp();
        tcfg.ansi = 1;
    }
    // The bytes the caller gets for the screen of a sector.
    std::string screen(int32_t sector) {
        save();  // the screen re-reads the header: it must hold the test's nebula names
        // Bytes of an earlier screen would otherwise stand in front of this one and break an exact
        // comparison.
        received();
        show_sector(sector);
        return received();
    }
    static void name_nebula(int row, const char* name) {
        str_ncpy(db.hdr.nebula_names[row], name, sizeof db.hdr.nebula_names[row]);
    }
};

TEST_F(ScreenTest, a_busy_sector_shows_every_line_in_order) {
    const int32_t s = 20;
    sector_rec& sec = db.sectors[s];
    name_nebula(2, "Orion");
    sec.nebula = 2;
    str_ncpy(sec.beacon, "Keep out!", sizeof sec.beacon);
    sec.port_class = 3;
    str_ncpy(sec.port_name, "Zanzibar", sizeof sec.port_name);

    player_rec& ann = add_trader(1, "Ann", s);
    ann.online = 1;
    ann.heartbeat = plat_now();
    ann.fighters = 1500;
    player_rec& bob = add_trader(2, "Bob", s);  // not online: parked
    bob.ship_type = hull_gunstar;

    // Planets sit in slots 1 and 3 and are listed in slot order under one label. Kappa has neither
    // owner nor citadel and so gets no tags, while type 4 prints as H where Kappa's type 0 prints
    // as M.
    db.planets[1] = planet_rec{};
    db.planets[1].in_use = 1;
    db.planets[1].sector = s;
    str_ncpy(db.planets[1].name, "Kappa", sizeof db.planets[1].name);
    db.planets[3] = planet_rec{};
    db.planets[3].in_use = 1;
    db.planets[3].sector = s;
    db.planets[3].ptype = 4;
    db.planets[3].owner = player_owner_code(1);
    db.planets[3].citadel = 2;
    str_ncpy(db.planets[3].name, "Rho", sizeof db.planets[3].name);

    // An alien first in the table: the Ferrengi after it is listed under its label.
    npc_rec& grok = db.npcs[1];
    grok.in_use = 1;
    grok.kind = npc_alien;
    grok.sector = s;
    grok.fighters = 300;
    str_ncpy(grok.name, "Grok", sizeof grok.name);
    str_ncpy(grok.ship_name, "Hauler", sizeof grok.ship_name);
    npc_rec& zort = db.npcs[2];
    zort.in_use = 1;
    zort.kind = npc_ferrengi;
    zort.sector = s;
    zort.fighters = 2000;
    str_ncpy(zort.name, "Zort", sizeof zort.name);
    str_ncpy(zort.ship_name, "Raider", sizeof zort.ship_name);

    sec.fighters = 1234;
    sec.fig_owner = player_owner_code(1);
    sec.fig_mode = 1;
    sec.armids = 10;
    sec.armid_owner = owner_rogue;
    // Limpets are drawn just for their owner and his corporation, so this line appears because
    // they are Zed's. Mines name him, whereas his own fighters would read "yours".
    sec.limpets = 5;
    sec.limpet_owner = player_owner_code(0);
    sec.navhaz = 15;
    sec.photon_until = plat_now() + 100;
    // Of the three lanes only 19 is marked explored, so 21 and 30 are printed in brackets.
    lanes(s, {19, 21, 30});
    expl_set(0, 19);

    // wire() reads exactly two digits after a bar, so "|1120" is colour 11 followed by the text
    // "20". As an example of the bytes, 10 is bright (8 or more) and 10 & 7 = 2 maps to ANSI 2,
    // giving ESC[0;1;32;40m, while 05 gives ESC[0;35;40m.
    EXPECT_EQ(screen(s),
              wire("\n"
                   "|10Sector  |14: |11" "20 |02in |10the Orion Nebula.|07\n"
                   "|05Beacon  |14: |12Keep out!|07\n"
                   "|05Ports   |14: |11Zanzibar|14, |05Class |14" "3 |05(|11SBB|05)|07\n"
                   "|05Planets |14: |14(|11M|14) |07Kappa|07\n"
                   "          |14(|11H|14) |07Rho |08[Ann] |08<Citadel L2>|07\n"
                   "|05Traders |14: |11" "Ann|07, w/ |15" "1,500|07 ftrs, in |10" "Ann's Ship |07(Merchant Cruiser)\n"
                   "          |11" "Bob|07, w/ |15" "0|07 ftrs, in |10" "Bob's Ship |07(Havoc GunStar) |08[parked]|07\n"
                   "|05Aliens  |14: |12Grok|07, w/ |15" "300|07 ftrs, in |10Hauler|07\n"
                   "          |12Zort|07, w/ |15" "2,000|07 ftrs, in |10Raider|07\n"
                   "|05Fighters|14: |15" "1,234 |07(belong to |11" "Ann|07) [|14Offensive|07]\n"
                   "|05Mines   |14: |15" "10 |07(Type 1 Armid) (belong to |11Rogue Mercenaries|07)\n"
                   "|05Mines   |14: |15" "5 |07(Type 2 Limpet) (belong to |11Zed|07)\n"
                   "|05NavHaz  |14: |12" "15% |07(Space debris / asteroids)\n"
                   "|05Warning |14: |12Photon disruption in effect - local defences are down!|07\n"
                   "|10Warps to Sector(s) |14:  |11" "19 |02- |12(21) |02- |12(30)|07\n"));
}

TEST_F(ScreenTest, sector_line_by_region_and_port_line_by_class) {
    // Nebula 0 gets a name so that the FedSpace rows, which also carry nebula 0, show that the
    // Federation takes precedence over a nebula.
    name_nebula(0, "Crab");
    struct row {
        const char* what;
        int32_t sector;
        int16_t nebula;
        int8_t port_class;
        uint8_t destroyed;
        const char* head;  // the lines before the warp list
    };
    const row rows[] = {
        {"FedSpace, no port", 3, 0, -1, 0, "|10Sector  |14: |11" "3 |02in |10The Federation.|07\n"},
        {"the StarDock sector is FedSpace", 11, 0, 9, 0,
         "|10Sector  |14: |11" "11 |02in |10The Federation.|07\n"
         "|05Ports   |14: |11Dock|14, |05Class |14" "9 |05(|11Special|05)|07\n"},
        {"a nebula, a Class 0 port", 25, 0, 0, 0,
         "|10Sector  |14: |11" "25 |02in |10the Crab Nebula.|07\n"
         "|05Ports   |14: |11Dock|14, |05Class |14" "0 |05(|11Special|05)|07\n"},
        {"uncharted, a trading port", 26, -1, 1, 0,
         "|10Sector  |14: |11" "26 |02in |01uncharted space.|07\n"
         "|05Ports   |14: |11Dock|14, |05Class |14" "1 |05(|11" "BBS|05)|07\n"},
        {"a damaged nebula number reads as uncharted", 27, 200, 8, 0,
         "|10Sector  |14: |11" "27 |02in |01uncharted space.|07\n"
         "|05Ports   |14: |11Dock|14, |05Class |14" "8 |05(|11" "BBB|05)|07\n"},
        {"a destroyed port shows its name only", 28, -1, 5, 1,
         "|10Sector  |14: |11" "28 |02in |01uncharted space.|07\n"
         "|05Ports   |14: |08" "Dock (destroyed)|07\n"},
    };
    for (const row& r : rows) {
        sector_rec& s = db.sectors[r.sector];
        s.nebula = r.nebula;
        s.port_class = r.port_class;
        s.port_destroyed = r.destroyed;
        str_ncpy(s.port_name, "Dock", sizeof s.port_name);
        // The lanes are cleared because the whole screen is compared, and a lane left in the
        // sector would add to the warp list.
        lanes(r.sector, {});  // no lanes: the label and an empty list
        EXPECT_EQ(screen(r.sector), wire(std::string("\n") + r.head + "|10Warps to Sector(s) |14:  |07\n")) << r.what;
    }
}

// Whose ships the viewer sees: listed by name or not at all.
TEST_F(ScreenTest, traders_listed_by_cloak_citadel_and_death) {
    tcfg.ansi = 0;
    const int32_t s = 30;
    zed().corp = 1;
    struct row {
        const char* what;
        int32_t corp;
        uint8_t cloaked, dead;
        int32_t citadel_rest;
        bool listed;
    };
    // The citadel and death rows put Ann in Zed's own corporation, so they show that membership
    // reveals a cloaked mate but not one who is resting or dead.
    const row rows[] = {
        {"in plain sight", 0, 0, 0, 0, true},
        {"cloaked corporation mate", 1, 1, 0, 0, true},
        {"cloaked stranger", 2, 1, 0, 0, false},
        {"cloaked, no corporation", 0, 1, 0, 0, false},
        {"resting in a citadel", 1, 0, 0, 3, false},
        {"dead", 1, 0, 1, 0, false},
    };
    for (const row& r : rows) {
        // The four fields that decide the listing are all assigned for each row, so nothing from
        // the row before can influence it.
        player_rec& t = add_trader(1, "Ann", s);
        t.corp = r.corp;
        t.cloaked = r.cloaked;
        t.dead = r.dead;
        t.citadel_rest = r.citadel_rest;
        std::string out = screen(s);
        EXPECT_EQ(out.find("Traders : Ann, w/ 0 ftrs, in Ann's Ship (Merchant Cruiser) [parked]") != std::string::npos,
                  r.listed)
            << r.what << "\n" << out;
        // trader_listed() has to give the same answer as the screen, so the rule is checked in
        // both places.
        EXPECT_EQ(trader_listed(1, s), r.listed ? 1 : 0) << r.what;
    }
    // A cloaked trader is hidden from a viewer without a corporation, even one
    // whose corp field matches the stranger's 0.
    zed().corp = 0;
    add_trader(1, "Ann", s).cloaked = 1;
    EXPECT_EQ(screen(s).find("Ann"), std::string::npos);
    // The viewer never sees himself.
    zed().sector = s;
    // With Ann's slot freed, Zed is the one trader placed in this sector, so a Traders line could
    // come only from listing himself.
    db.players[1].in_use = 0;
    EXPECT_EQ(screen(s).find("Traders"), std::string::npos);
}

// A player's owner code is his slot plus one: 1 is Zed, 2 Ann and 3 Cal. Code 10001 stands for
// corporation 1; its fighters read as a defunct corporation's, yet its Limpets are still shown to
// Zed as a member. Ann and Cal wait in sector 5, so they add no Traders line here.
TEST_F(ScreenTest, fighters_and_mines_by_owner) {
    tcfg.ansi = 0;
    const int32_t s = 30;
    add_trader(1, "Ann", 5).corp = 1;  // Zed's corporation mate, once Zed joins
    add_trader(2, "Cal", 5).corp = 2;
    sector_rec& sec = db.sectors[s];
    struct row {
        const char* what;
        int32_t zed_corp;
        // Mode 1 prints as Offensive and 2 as Toll; 0 and the out-of-range 5 both print as
        // Defensive.
        int32_t fig_owner, fig_mode, limpet_owner;
        const char* fighters;  // the fighter line, "" for none
        bool limpets_shown;
    };
    const row rows[] = {
        {"own toll fighters and Limpets", 0, 1, 2, 1, "Fighters: 7 (yours) [Toll]\r\n", true},
        {"a mate's, by corporation", 1, 2, 0, 2, "Fighters: 7 (belong to Ann) [Defensive]\r\n", true},
        {"the corporation's own", 1, 10001, 1, 10001, "Fighters: 7 (belong to a defunct corporation) [Offensive]\r\n", true},
        {"a stranger's", 1, 3, 5, 3, "Fighters: 7 (belong to Cal) [Defensive]\r\n", false},
        {"the Ferrengi", 0, owner_ferrengi, 1, owner_ferrengi, "Fighters: 7 (belong to the Ferrengi) [Offensive]\r\n",
         false},
    };
    for (const row& r : rows) {
        zed().corp = r.zed_corp;
        sec.fighters = 7;
        sec.fig_owner = r.fig_owner;
        sec.fig_mode = r.fig_mode;
        sec.armids = 3;
        // Armids get the same owner as the Limpets, which shows the difference: the Armid line
        // appears in each row, the Limpet line only for Zed's side.
        sec.armid_owner = r.limpet_owner;
        sec.limpets = 4;
        sec.limpet_owner = r.limpet_owner;
        std::string out = screen(s);
        EXPECT_NE(out.find(r.fighters), std::string::npos) << r.what << "\n" << out;
        EXPECT_NE(out.find("Mines   : 3 (Type 1 Armid)"), std::string::npos) << r.what;
        EXPECT_EQ(out.find("Mines   : 4 (Type 2 Limpet)") != std::string::npos, r.limpets_shown) << r.what;
    }
    // Nothing deployed, nothing shown; a disruption that has ended is gone too.
    sec.fighters = sec.armids = sec.limpets = 0;
    // The owner codes from the last row are still set, so it is the zero counts that must suppress
    // the lines. One second in the past is enough to end the disruption.
    sec.photon_until = plat_now() - 1;
    std::string out = screen(s);
    for (const char* absent : {"Fighters", "Mines", "NavHaz", "Warning", "Beacon", "Ports", "Planets", "Aliens"})
        EXPECT_EQ(out.find(absent), std::string::npos) << absent;
}

// The first ship listed decides the label for the whole group, so the alien in slot 3 follows
// under "Ferrengi". Its line has no label of its own, just ten spaces, the width of "Ferrengi: ".
TEST_F(ScreenTest, a_ferrengi_first_names_the_group) {
    tcfg.ansi = 0;
    for (int i : {0, 3}) {
        npc_rec& n = db.npcs[i];
        n.in_use = 1;
        n.kind = i == 0 ? npc_ferrengi : npc_alien;
        n.sector = 33;
        str_ncpy(n.name, i == 0 ? "Zort" : "Grok", sizeof n.name);
        str_ncpy(n.ship_name, "Hull", sizeof n.ship_name);
    }
    db.npcs[1].in_use = 0;  // a free slot in another sector's place is skipped
    std::string out = screen(33);
    EXPECT_NE(out.find("Ferrengi: Zort, w/ 0 ftrs, in Hull\r\n          Grok, w/ 0 ftrs, in Hull\r\n"),
              std::string::npos)
        << out;
}

}  // namespace
