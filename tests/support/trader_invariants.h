// Integrity check of the trader table of the game loaded in `db`: what must hold
// of every trader record at any time, after play, a destruction or a crash.
#pragma once

#include <string>
#include <vector>

// Checks every trader slot in use: a known ship type, cargo and colonists within
// the holds, a sector inside the universe, no negative fighters, shields or
// credits, and a dead trader refitted at Sol. One line per violation; empty when
// the table is sound.
std::vector<std::string> check_trader_invariants();
