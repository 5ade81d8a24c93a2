// The StarDock: the hub of the bank, the hardware emporium, the shipyards, the
// police headquarters, the tavern and the cinema.
#pragma once

// The StarDock hub; returns when the trader leaves it.
void cmd_stardock();
