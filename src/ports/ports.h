// Ports and trading: docking and the port menus, the commerce report, the trading
// visit and the haggle over one deal; the hostile choices and the upgrades of the
// port menu. The Class 0 shop, shared with the StarDock, is in shop/.
#pragma once

#include <cstdint>

#include "shop/shop.h"

// ---- Docking and reports -------------------------------------------------

// Docks at the port of the trader's sector (one turn, logged as the port's last
// docker) and offers the menu of its kind: trading port, Class 0 shop or StarDock.
// Refuses with one line, changing nothing, where there is no working port.
void cmd_port();
// Prints the commerce report of the sector's port: docking log, stock, demand and
// the viewer's cargo. Changes nothing; the caller has made sure the port exists.
void port_report(int32_t sector);
// The report as the computer and the autopilot give it: refuses a sector without a
// trading port, or one the trader never explored and is not in; else port_report.
void comp_port_report(int32_t sector);

// 1 when the sector holds a trading port (class 1..8) that has not been destroyed.
int trading_port_at(int32_t sector);

// Player number of the last docker this process replaced at its last docking:
// the docking log shows him to the trader still docked there.
extern int prev_docked;

// ---- Trading ---------------------------------------------------------------

// One visit at a trading port (class 1..8): the report, then a deal for every
// commodity the port buys and the trader carries, then for every one it sells.
void trade_session(int32_t sector);
// One haggled deal over commodity c (0..2); direction 1 the trader sells to the
// port, 0 he buys from it. Settles under the lock only while the stock, cargo,
// holds and credits it was agreed on still hold, so nothing is created or lost
// when other nodes trade at the same port meanwhile.
void trade_commodity(int32_t sector, int c, int direction);

// The port's side of one haggle, fixed before the first offer. All amounts are
// totals in credits for the whole quantity, in 64 bits.
struct haggle_terms {
    int64_t base;       // the opening offer: unit price x quantity
    int64_t margin;     // how far the port will move from base; never 0
    int64_t limit;      // the most the port pays, or the least it takes
    int64_t walk_away;  // above it (port buys) or below it (port sells) the port ends the talk
};
// Terms for an opening offer and a margin in percent; port_buys 1 when the trader
// sells. No randomness: the caller draws the percent.
haggle_terms haggle_terms_of(int64_t base, int32_t percent, int port_buys);

// ---- Hostile choices and upgrades --------------------------------------------

// Starport upgrades (main-loop key O): more capacity for the working trading port
// of the trader's sector, or, where no port works and construction is allowed, a
// new port on the strength of a planet he or his corporation owns there.
void cmd_port_upgrade_menu();

// Robbery of the trading port in the trader's sector (offered to evil traders
// only): credits from the vault or product from the stock, caught or not on one
// draw under the lock. Takes nothing from a port destroyed meanwhile.
void rob_port(int32_t sector);
// Attack on the trading port in the trader's sector with the fighters he commits:
// one draw under the lock decides; a win destroys the port and loots half its vault.
void attack_port(int32_t sector);
// The chance in 100, before its floor, of being caught grabbing amount credits or
// stealing units of product, for a robber of that experience.
int64_t rob_credits_risk(int64_t amount, int32_t experience);
int64_t rob_product_risk(int64_t units, int32_t experience);
