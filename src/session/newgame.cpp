// The NEWGAME command: the sysop's way to start over without removing files by hand.
#include "session/newgame.h"

#include <cstdio>
#include <cstring>

#include "db/db.h"
#include "maint/backup.h"
#include "rules/rules.h"
#include "setup/config.h"
#include "universe/universe.h"

namespace {

// What the game holds now, to show the sysop what he is about to end.
struct game_census {
    int traders = 0;
    int playing = 0;
    int planets = 0;
    int corps = 0;
    int day = 0;
};

// Needs an open database, since it reads the tables through db. The totals are returned by value,
// so the caller can close the game and still print them.
game_census count_game() {
    game_census g;
    db_refresh();
    for (int i = 0; i < db.hdr.max_players; i++) {
        if (!db.players[i].in_use) continue;
        g.traders++;
        // Counted among the slots in use, so playing is a subset of traders.
        if (player_online(i)) g.playing++;
    }
    for (int i = 0; i < db.hdr.max_planets; i++) g.planets += db.planets[i].in_use ? 1 : 0;
    // Corporation numbers run from 1 to max_corps inclusive, unlike the zero-based player and
    // planet slots.
    for (int n = 1; n <= db.hdr.max_corps; n++) g.corps += db.corps[n].in_use ? 1 : 0;
    // days_run counts finished daily passes, so a game with 0 of them is on day 1, and one with 4
    // is on day 5.
    g.day = db.hdr.days_run + 1;
    return g;
}

// True when the sysop typed the word itself on standard input.
bool confirmed() {
    char line[40];
    if (!std::fgets(line, sizeof line, stdin)) return false;
    // Cuts at the first CR or LF, or at the terminator when input ends without a newline. The
    // comparison is then exact: "newgame" or a trailing blank counts as a refusal.
    line[std::strcspn(line, "\r\n")] = '\0';
    return std::strcmp(line, "NEWGAME") == 0;
}

}  // namespace

int newgame_command(const char* dir, const char* dest) {
    if (!dest || !*dest) {
        std::fprintf(stderr,
                     "ZQ64: NEWGAME needs a directory for the backup of the current game: "
                     "zq64 NEWGAME -P <game dir> <backup dir>\n");
        return 1;
    }
    if (db_open(dir) != 0) {
        db_close();
        std::fprintf(stderr, "ZQ64: no game found in %s; nothing to replace.\n", dir);
        return 2;
    }
    const game_census g = count_game();
    db_close();
    if (g.playing > 0) {
        std::fprintf(stderr, "ZQ64: %d trader(s) are playing now; nothing was changed. Close the game to "
                     "callers and try again.\n", g.playing);
        return 1;
    }
    std::printf("This ends the game in %s: day %d, %d traders, %d planets, %d corporations.\n"
                "It is backed up into %s first; the new universe has %d sectors (ZQ64.CFG).\n"
                "Type NEWGAME to go on: ",
                dir, g.day, g.traders, g.planets, g.corps, dest, cfg.sectors);
    // The prompt ends without a newline, so it could sit in the buffer while fgets waits.
    std::fflush(stdout);
    if (!confirmed()) {
        std::printf("\nNothing was changed.\n");
        return 1;
    }
    std::printf("\n");
    std::fflush(stdout);
    // Must come before cosmogen, which replaces the game in dir. Any nonzero code returns here,
    // leaving the old universe in place.
    if (int rc = backup_command(dir, dest); rc != 0) {
        std::fprintf(stderr, "ZQ64: the backup failed; nothing was changed.\n");
        return rc;
    }
    if (cosmogen(dir, cfg, 1) != 0) {
        std::fprintf(stderr, "ZQ64: the new universe could not be made in %s; the old game is in %s.\n", dir,
                     dest);
        return 2;
    }
    std::printf("ZQ64: a new game was made in %s; the old one is in %s.\n", dir, dest);
    return 0;
}
