// Daily maintenance: the once-a-day pass over the whole game.
#pragma once

// Runs the daily pass when the game has not had one today.
void maintenance_check();
// Runs the daily pass now; forced 1 runs it even when today's pass is done.
void maintenance_run(int forced);
// Takes trader idx out of the game at once, as the daily pass takes out an idle
// one but without a word in the daily log: his record, explored sectors and mail
// go, his fighters and mines turn rogue, ports forget him, his planets fall
// unclaimed and a corporation he led dissolves. The caller holds the game lock.
void maint_remove_trader(int idx);

#include <cstdint>

// What the last pass of this process did, for the sysop's summary line.
struct maint_report {
    int32_t sectors;          // sectors in the universe
    int32_t ports;            // trading ports restocked
    int32_t traders_kept;     // traders who got the day's turns
    int32_t traders_removed;  // idle traders taken out of the game
    int32_t planets;          // planets in use
    int32_t ran;              // 1 when the pass ran (0: today's was done already)
};
extern maint_report maint_last;

// Told the name of each stage as the pass reaches it (the command line shows the
// sysop where a long pass is); null, the default, says nothing. Called under the
// game lock: it must not wait for anybody.
extern void (*maint_progress)(const char* stage);
