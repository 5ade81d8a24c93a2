// The shop for holds, fighters and shields: the Class 0 ports' counter, and the
// StarDock Shipyards' surplus at their own prices.
#pragma once

#include <cstdint>

// The shop for holds, fighters and shields, until the trader leaves it; at_shipyard
// 1 sells at the Shipyards' surplus prices, 0 at the normal ones. Never loads past
// the hull's maximum nor charges more than the trader has.
void class0_shop(int at_shipyard);

// ---- Its prices ---------------------------------------------------------------
// Price of the next cargo hold for a ship with `fitted` holds.
int64_t hold_price(int32_t fitted, int at_shipyard);
// Price of n more holds, each priced by the holds fitted just before it.
int64_t holds_price(int32_t fitted, int64_t n, int at_shipyard);
// How many more holds, at most room, the credits pay for bought one by one.
int32_t holds_affordable(int32_t fitted, int64_t room, int64_t credits, int at_shipyard);
