// Stand-ins until the navigation code lands: the sector screen says where the trader
// is, and a move only names its destination.
#include "nav/nav.h"
#include "term/term.h"

void show_sector(int sector) { t_printf("\n|07Sector  |11%d|07\n", sector); }

void cmd_move(int target) { t_printf("|12Navigation is not ready yet (sector %d).|07\n", target); }
