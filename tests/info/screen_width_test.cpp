// Every listing rendered with the widest records it can hold fits an 80-column
// terminal: no line reaches the 80th column, where the terminal would wrap it on
// its own and break the screen below.
#include <cstring>
#include <string>

#include "info/info_fixture.h"
#include "nav/nav.h"
#include "rules/kit.h"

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

TEST_F(ScreenWidthTest, a_short_trader_line_keeps_its_one_line_form) {
    add_trader(1, "Bob", 2).fighters = 1200;
    save();
    std::string out = run("", [] { show_sector(2); });
    EXPECT_NE(out.find("Traders : Bob, w/ 1,200 ftrs, in Bob's Ship (Merchant Cruiser) [parked]\n"), std::string::npos)
        << out;
}

}  // namespace
