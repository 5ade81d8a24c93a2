// Daily maintenance: the once-a-day pass over the whole game.
#pragma once

// Runs the daily pass when the game has not had one today.
void maintenance_check();
// Runs the daily pass now; forced 1 runs it even when today's pass is done.
void maintenance_run(int forced);
