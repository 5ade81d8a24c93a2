// Docking at a port and the commerce report: the turn and the docking log, the
// menus of the three kinds of port, and the report for the computer.
#include <cstring>

#include "db/db.h"
#include "db/sidefiles.h"
#include "platform/platform.h"
#include "ports/ports.h"
#include "rules/rules.h"
#include "rules/kit.h"
#include "stardock/stardock.h"
#include "term/term.h"

int prev_docked = 0;

namespace {

constexpr int32_t stardock_class = 9;
constexpr int32_t first_trading_class = 1;
constexpr int32_t last_trading_class = 8;
// The stardate counts years of 365 game days from this one.
constexpr int32_t stardate_epoch = 2002;

// Sector of the port whose last docker prev_docked replaced; 0 before the first
// docking. prev_docked says who was there before us only at that port.
int32_t prev_docked_sector = 0;

// A fixed text field copied out with its terminator, even when the file's copy has none.
template <size_t N>
struct field_text {
    char text[N + 1];
    explicit field_text(const char (&src)[N]) {
        memcpy(text, src, N);
        text[N] = '\0';
    }
};

// 1 when the sector holds a port that has not been destroyed (any class 0..9).
int working_port(int32_t sector) {
    if (!db_sector_ok(sector)) return 0;
    const sector_rec& s = db.sectors[sector];
    return s.port_class >= 0 && s.port_class <= stardock_class && !s.port_destroyed;
}

int is_trading_class(int32_t port_class) {
    return port_class >= first_trading_class && port_class <= last_trading_class;
}

// The trading port's menu after docking: trade, rob (evil traders only), attack, leave.
void trading_port_menu(int32_t sector) {
    int evil = db.players[me].alignment < 0;
    t_out("\n|10<T>|07 Trade at this Port\n");
    if (evil) t_out("|10<R>|07 Rob this Port\n");
    t_out("|10<A>|07 Attack this Port\n"
          "|10<Q>|07 Quit, nevermind\n"
          "|05Enter your choice |07[T] ? ");
    int k = t_hotkey(evil ? "TRAQ\r" : "TAQ\r");
    if (k == 'T' || k == key_enter)
        trade_session(sector);
    else if (k == 'R' || k == 'A') {
        t_nl();
        if (k == 'R')
            rob_port(sector);
        else
            attack_port(sector);
    }
}

// The StarDock's dock menu: the hub, the shop of the Class 0 ports, or leave.
void stardock_menu() {
    t_out("|10<S>|07 Enter the StarDock   |10<T>|07 Buy holds, fighters, shields   |10<Q>|07 Leave\n"
          "|05Your choice? |07");
    int k = t_hotkey("STQ\r");
    if (k == 'S')
        cmd_stardock();
    else if (k == 'T')
        class0_shop(0);
}

// The player number the docking log of the sector's port shows. At the port where
// this process last docked, while the trader is still the port's last docker, that
// is the one he replaced, so a docked trader sees who came before him.
int32_t docker_to_show(int32_t sector, const sector_rec& s) {
    if (db_player_ok(me) && sector == db.players[me].sector && sector == prev_docked_sector &&
        s.port_last_docked == player_owner_code(me))
        return prev_docked;
    return s.port_last_docked;
}

}  // namespace

void cmd_port() {
    db_refresh();
    if (!db_player_ok(me)) return;
    int32_t sector = db.players[me].sector;
    if (!working_port(sector)) {
        t_out("|12There is no port in this sector.|07\n");
        return;
    }
    if (!turns_check(1)) return;

    db_lock();
    player_rec& p = db.players[me];
    // Another node may have destroyed the port, or moved or spent the trader, since the refresh.
    if (p.sector != sector || !working_port(sector) || p.turns < 1) {
        db_unlock();
        t_out(situation_changed);
        return;
    }
    sector_rec& s = db.sectors[sector];
    p.turns--;
    if (p.ports_traded < INT32_MAX) p.ports_traded++;
    prev_docked = s.port_last_docked;
    prev_docked_sector = sector;
    s.port_last_docked = player_owner_code(me);
    db_dirty_sec(sector);
    db_dirty_pl(me);
    db_unlock();

    t_printf("\n|07Docking at |11%s|07...  (one turn used)\n", field_text(s.port_name).text);
    if (s.port_class == 0)
        class0_shop(0);
    else if (s.port_class == stardock_class)
        stardock_menu();
    else
        trading_port_menu(sector);
}

int trading_port_at(int32_t sector) {
    return working_port(sector) && is_trading_class(db.sectors[sector].port_class);
}

void port_report(int32_t sector) {
    if (!db_sector_ok(sector)) return;
    const sector_rec& s = db.sectors[sector];
    const player_rec* viewer = db_player_ok(me) ? &db.players[me] : nullptr;

    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    plat_localtime(plat_now(), nullptr, &month, &day, &hour, &minute, &second);
    int32_t year = db.hdr.days_run / 365 + stardate_epoch;
    t_printf("\n|07Commerce report for |11%s|07: |14%02d:%02d:%02d|07 %02d/%02d/%04d\n\n",
             field_text(s.port_name).text, hour, minute, second, month, day, year);

    t_out("|05-=-=-        Docking Log        -=-=-|07\n");
    int32_t docker = docker_to_show(sector, s);
    if (db_pnum_ok(docker) && db.players[docker - 1].in_use)
        t_printf("Last ship to dock: |11%s|07.\n\n", field_text(db.players[docker - 1].ship_name).text);
    else
        t_out("No ships have docked here recently.\n\n");

    t_out("|10 Items     Status  Trading % of max OnBoard\n"
          "|02 -----     ------  ------- -------- -------|07\n");
    for (int c = 0; c < ncomm; c++) {
        int buys = port_buys(s.port_class, c);
        int64_t percent = s.port_max[c] > 0 ? int64_t{s.port_stock[c]} * 100 / s.port_max[c] : 0;
        // Only a damaged record can make it leave the 32-bit range.
        if (percent > INT32_MAX) percent = INT32_MAX;
        if (percent < INT32_MIN) percent = INT32_MIN;
        t_printf("|11%-10s |%s%-7s |15%7s |14%7d%% |11%7s|07\n", comm_name[c], buys ? "10" : "12",
                 buys ? "Buying" : "Selling", commas(s.port_stock[c]), static_cast<int>(percent),
                 commas(viewer ? viewer->cargo[c] : 0));
    }
    t_printf("\n|07You have |15%s|07 credits and |15%d|07 empty cargo holds.\n\n",
             commas(viewer ? viewer->credits : 0), viewer ? holds_free(*viewer) : 0);
}

void comp_port_report(int32_t sector) {
    db_refresh();
    if (!working_port(sector) || !is_trading_class(db.sectors[sector].port_class)) {
        t_out("|12There is no trading port there.|07\n");
        return;
    }
    int here = db_player_ok(me) && db.players[me].sector == sector;
    if (!here && !expl_get(me, sector)) {
        t_out("|12You have never visited that sector; the computer has no data.|07\n");
        return;
    }
    port_report(sector);
}
