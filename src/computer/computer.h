// The ship's computer: one menu over the route plotter, the port reports, the
// devices used on other sectors, the information screens and the trader's own
// settings, reached from the main prompt and from a citadel.
#pragma once

// The ship's computer: one key per command until Q or Enter (or a self-destruct).
void cmd_computer();
