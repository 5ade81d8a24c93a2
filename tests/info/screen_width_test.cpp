// Every listing rendered with the widest records it can hold fits an 80-column
// terminal: no line reaches the 80th column, where the terminal would wrap it on
// its own and break the screen below.
#include <cstring>
#include <string>

#include "corp/corp.h"
#include "info/info_fixture.h"
#include "nav/nav.h"
#include "planets/planets.h"
#include "rules/kit.h"
#include "session/session_steps.h"
#include "shop/shop.h"
#include "stardock/stardock_internal.h"

namespace {

class ScreenWidthTest : public InfoTest {
protected:
    // The longest line of a plain-text screen.
    static std::string widest_line(const std::string& out) {
        std::string widest;
        size_t at = 0;
        while (at <= out.size()) {
            size_t end = out.find('\n', at);
            if (end == std::string::npos) end = out.size();
            if (end - at > widest.size()) widest = out.substr(at, end - at);
            at = end + 1;
        }
        return widest;
    }

    // Fills a text field to its last byte.
    template <size_t N>
    static void fill(char (&field)[N], const char* start) {
        std::string text(start);
        text.resize(N - 1, 'x');
        memcpy(field, text.c_str(), N);
    }

    // A trader with the longest alias, ship name and ship type and the most
    // fighters, parked in sector 2.
    static player_rec& widest_trader(int idx) {
        player_rec& p = add_trader(idx, "W", 2);
        fill(p.alias, "Wide");
        fill(p.ship_name, "Ship");
        p.ship_type = 0;
        for (int t = 1; t < nships; t++)
            if (strlen(ships[t].name) > strlen(ships[p.ship_type].name)) p.ship_type = t;
        p.fighters = INT32_MAX;
        p.experience = INT32_MAX;
        p.corp = 999;
        return p;
    }
};

TEST_F(ScreenWidthTest, the_widest_records_fit_every_listing) {
    // The longest rank title, by trying experience and alignment across their ranges.
    player_rec& titled = widest_trader(1);
    std::string longest;
    for (int32_t exp : {0, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, INT32_MAX})
        for (int32_t align : {-1000000, -1000, -1, 0, 1000, 1000000}) {
            player_rec trial = titled;
            trial.experience = exp;
            trial.alignment = align;
            if (strlen(rank_title(trial)) > longest.size()) {
                longest = rank_title(trial);
                titled.experience = exp;
                titled.alignment = align;
            }
        }
    widest_trader(2);

    npc_rec& n = fresh_npc(0, npc_ferrengi, "", 3);
    fill(n.name, "Npc");
    n.name[26] = '\0';  // the longest a generated name gets ("... of the Ferrengi")
    fill(n.ship_name, "Ferrengi");
    n.experience = 99999999;
    n.alignment = -9999999;

    planet_rec& pl = fresh_planet(0, 40);
    fill(pl.name, "Planet");
    pl.owner = player_owner_code(me);
    for (int32_t& s : pl.stock) s = 500000;
    pl.fighters = 99999999;
    pl.citadel = 6;

    // A route through every sector, all of them two-digit numbers in brackets.
    for (int32_t s = 1; s < 40; s++) lanes(s, {s + 1});
    save();

    struct screen {
        const char* name;
        std::function<void()> run;
        const char* keys;
    };
    const std::vector<screen> screens = {
        {"sector screen", [] { show_sector(2); }, ""},
        {"rankings by title", [] { cmd_list_traders(); }, "T"},
        {"rankings by value", [] { cmd_list_traders(); }, "V"},
        {"non-player traders", [] { cmd_computer(); }, "HQ"},
        {"personal planets", [] { cmd_computer(); }, "YQ"},
        {"course plotter", [] { cmd_computer(); }, "F1\r40\rQ"},
        {"autopilot route", [] { cmd_move(40); }, "N"},
    };
    for (const screen& s : screens) {
        SCOPED_TRACE(s.name);
        std::string out = run(s.keys, s.run);
        EXPECT_LE(widest_line(out).size(), static_cast<size_t>(screen_width)) << out;
    }
}

TEST_F(ScreenWidthTest, every_screen_and_menu_fits_with_the_widest_values) {
    // The trader at the keyboard holds the most of everything, in the longest ship,
    // as C.E.O. of a corporation with the longest name and a planet of the longest
    // class; a second trader with the longest names writes him the longest letter.
    player_rec& z = widest_trader(0);
    z.online = 1;
    z.heartbeat = plat_now();
    z.sector = 40;
    for (int32_t* v : {&z.credits, &z.bank, &z.shields, &z.bounty}) *v = INT32_MAX;
    z.alignment = -INT32_MAX;
    z.turns = 65535;
    z.holds = hull(z.ship_type).max_holds;
    z.cargo[0] = z.holds;
    z.armids = z.limpets = z.genesis = 250;
    z.corp = 1;
    fill(z.bbs_name, "Bbs");
    corp_rec& c = fresh_corp(1, "");
    fill(c.name, "Corp");
    c.ceo = 1;
    player_rec& other = widest_trader(1);
    other.corp = 1;
    fill(other.bbs_name, "Bbs");
    planet_rec& pl = fresh_planet(0, 40);
    fill(pl.name, "Planet");
    pl.owner = owner_corp_base + 1;
    for (int t = 0; t < nptypes; t++)
        if (strlen(ptypes[t].name) > strlen(ptypes[pl.ptype].name)) pl.ptype = t;
    // The most a class stores, and more fighters than any fleet brings home.
    for (int32_t& v : pl.stock) v = 500000;
    for (int32_t& v : pl.colonists) v = 50000;
    pl.fighters = 99999999;
    pl.treasury = pl.shields = INT32_MAX;
    pl.citadel = 6;
    save();
    std::string mail_text;
    for (int w = 0; w < 20; w++) mail_text += "word" + std::to_string(w % 10) + "xx ";
    mail_text.resize(160);
    ASSERT_EQ(mail_send(0, field_str(other.alias).c_str(), mail_text.c_str(), 0), 0);
    sess.local_mode = 1;  // the sysop's own screens too

    struct screen {
        const char* name;
        std::function<void()> run;
        const char* keys;
    };
    const std::vector<screen> screens = {
        {"quick stats", [] { cmd_quickstats(); }, ""},
        {"who's playing", [] { cmd_whos_online(); }, ""},
        {"trader info", [] { cmd_info(0); }, ""},
        {"game status", [] { cmd_game_status(); }, ""},
        {"computer menu", [] { cmd_computer(); }, "?Q"},
        {"planet classes", [] { cmd_computer(); }, "JQ"},
        {"mail", [] { cmd_read_mail(0); }, ""},
        {"help", [] { show_help("main"); }, ""},
        {"StarDock", [] { cmd_stardock(); }, "Q"},
        {"tavern", [] { sd_tavern(); }, "Q"},
        {"bank", [] { sd_bank(); }, "Q"},
        {"police", [] { sd_police(); }, "Q"},
        {"emporium", [] { sd_emporium(); }, "Q"},
        {"shipyards", [] { sd_shipyards(); }, "Q"},
        {"hardware shop", [] { class0_shop(0); }, "Q"},
        {"corporate menu", [] { cmd_corp(); }, "Q"},
        {"corporations", [] { cmd_corp(); }, "DQ"},
        {"corporate planets", [] { cmd_corp(); }, "LQ"},
        {"corporate assets", [] { cmd_corp(); }, "AQ"},
        {"planet", [] { planet_menu(0); }, "Q"},
        {"citadel", [] { citadel_menu(0); }, "Q"},
        {"sysop menu and trader list", [] { sysop_menu(); }, "LQ"},
    };
    for (const screen& s : screens) {
        SCOPED_TRACE(s.name);
        std::string out = run(s.keys, s.run);
        EXPECT_LE(widest_line(out).size(), static_cast<size_t>(screen_width)) << out;
    }
    sess.local_mode = 0;
}

TEST_F(ScreenWidthTest, a_short_trader_line_keeps_its_one_line_form) {
    add_trader(1, "Bob", 2).fighters = 1200;
    save();
    std::string out = run("", [] { show_sector(2); });
    EXPECT_NE(out.find("Traders : Bob, w/ 1,200 ftrs, in Bob's Ship (Merchant Cruiser) [parked]\n"), std::string::npos)
        << out;
}

}  // namespace
