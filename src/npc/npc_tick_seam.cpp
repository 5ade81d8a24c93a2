// Stand-in for the non-player traders' moves until they arrive: they stay put.
#include "npc/npc.h"

void npc_tick() {}
