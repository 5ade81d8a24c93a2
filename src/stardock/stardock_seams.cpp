// Stand-in for the StarDock hub until its module arrives: it is closed, nothing changes.
#include "stardock/stardock.h"
#include "term/term.h"

void cmd_stardock() { t_out("|12The StarDock is closed to visitors for now.|07\n"); }
