// Stand-ins for the port menu's robbery and attack until their modules arrive:
// each says the facility is closed and changes nothing.
#include "ports/ports.h"
#include "term/term.h"

void rob_port(int32_t) { t_out("|12The port's cargo bays are sealed for now.|07\n"); }

void attack_port(int32_t) { t_out("|12The port's defence grid is closed to challengers for now.|07\n"); }
