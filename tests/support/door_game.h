// Games played through the real door on one or several nodes: a game directory
// whose universe the door's maintenance run made, one with nothing in the way,
// records edited between sessions, and callers that register, log in, type keys
// and read their screens as plain text (the caller, see and type of
// support/session_driver.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "db/records.h"
#include "support/session_driver.h"
#include "support/temp_game.h"

// A game directory of its own for one test, removed afterwards. The universe is
// small (100 sectors, max_players traders) so that creating it costs little;
// extra_cfg holds further ZQ64.CFG lines, each ending in CR LF.
struct game_dir {
    temp_game_dir dir;
    std::string path = dir.path;
    explicit game_dir(int max_players = 10, std::string_view extra_cfg = {});
    game_dir(const game_dir&) = delete;
    game_dir& operator=(const game_dir&) = delete;
};

// Starts the door for a caller on node with a DOOR32.SYS of his own in the game
// directory (a BBS's node directory), the given minutes left in the call and BBS
// security 100 unless given (below the default SysopLevel).
void start_caller(caller& c, const game_dir& g, const std::string& real_name, const std::string& alias,
                  int node, int minutes = 60, int security = 100);

// A game directory of 100 sectors and 10 trader slots with no non-player traders
// and every sector hazard cleared, so that only what a test lays out meets the
// traders. Removed with its contents at the end.
struct door_game : game_dir {
    door_game();

    // Opens the game, runs change under the lock, writes it back and closes.
    void edit(const std::function<void()>& change) const;
    // Opens the game, runs look on the tables as they stand, and closes.
    void read(const std::function<void()>& look) const;
    // Runs the daily maintenance as a sysop's nightly event would from the command
    // line, on a later day than the game's last pass.
    void maintenance() const;
    // Two sectors outside FedSpace joined both ways (a lane there and back);
    // fails the test when the universe has none.
    struct lane {
        int32_t from = 0, to = 0;
    };
    lane open_lane() const;
};

// One caller on one node and how far his screen has been read.
using door_caller = caller;

// Starts the door for name (real name and alias) on node with a DOOR32.SYS of its own.
void door_start(door_caller& c, const door_game& g, const std::string& name, int node);
// The shared see and type under the names these tests grew up with.
inline bool door_see(door_caller& c, std::string_view text, int timeout_ms = 8000) {
    return see(c, text, timeout_ms);
}
inline void door_type(door_caller& c, std::string_view keys) { type(c, keys); }
// From the welcome of a known trader to his command prompt.
void door_to_prompt(door_caller& c);
// Registers name (alias and ship "Ship") as a new trader and brings him to his prompt.
void door_register(door_caller& c, const door_game& g, const std::string& name, int node);
// Registers a new trader on a door already started, from the alias prompt on (no
// refusals), through the registration pause and the welcome screens, up to the
// first command prompt; first_wait_ms is how long the door may take to start.
void register_to_prompt(caller& c, const std::string& alias, const std::string& ship = "Ship",
                        int first_wait_ms = 8000);
// A caller of the door without a BBS (no drop file): names a new trader and his
// password, through registration to the prompt.
void register_standalone(caller& c, const std::string& name, const std::string& pw);
// Quits at the command prompt and waits for the door to end.
void door_quit(door_caller& c);
