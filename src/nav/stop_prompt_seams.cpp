// Stand-in for a command the autopilot's stop prompt offers, until its module
// arrives: the long range scan. It says it is not available and changes nothing.
#include "nav/nav.h"
#include "term/term.h"

void cmd_lrscan() { t_out("|12Your long range scanner is not installed yet.|07\n"); }
