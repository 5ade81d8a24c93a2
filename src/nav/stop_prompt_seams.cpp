// Stand-ins for two commands the autopilot's stop prompt offers, until their
// modules arrive: the long range scan and the ship information screen. Each says
// it is not available and changes nothing.
#include "nav/nav.h"
#include "term/term.h"

void cmd_info(int idx);

void cmd_lrscan() { t_out("|12Your long range scanner is not installed yet.|07\n"); }

void cmd_info(int) { t_out("|12Ship information is not available yet.|07\n"); }
