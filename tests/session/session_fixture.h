// Shared pieces of the session tests: a temporary game directory with a small
// universe, callers driven through the real door, and record edits between runs.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.h"
#include "support/session_driver.h"

// A game directory of its own for one test, removed afterwards. The universe is
// small (100 sectors) so that creating it costs little.
struct game_dir {
    std::string path;
    explicit game_dir(int max_players = 10);
    ~game_dir();
    game_dir(const game_dir&) = delete;
    game_dir& operator=(const game_dir&) = delete;
};

// One caller on one node: the door process and where the reading stopped in the
// caller's screen text (colour sequences removed, CR LF as LF).
struct caller {
    zq_node node;
    size_t seen = 0;
    std::string screen() const;  // the screen text after `seen`
    ~caller();
};

// Starts the door for a caller with a DOOR32.SYS of his own (BBS security 100
// unless given: below the default SysopLevel).
void start_caller(caller& c, const game_dir& g, const std::string& real_name, const std::string& alias,
                  int node, int minutes = 60, int security = 100);
// Waits until text appears on the caller's screen after `seen` and moves past it.
bool see(caller& c, std::string_view text, int timeout_ms = 8000);
// Screen text that arrives within ms (without moving `seen`).
std::string settle(caller& c, int ms);
void type(caller& c, std::string_view keys);

// Registers a new trader from the alias prompt on (no refusals), through the
// registration pause and the welcome screens, up to the first command prompt.
void register_to_prompt(caller& c, const std::string& alias, const std::string& ship);
// A known trader from the banner through the welcome screens to the command prompt.
void welcome_to_prompt(caller& c);
// Quits at the command prompt (no cloak question expected) and waits for the exit.
int quit_and_exit(caller& c);

// Opens the game, applies edit to the trader record under the lock, writes it back.
void edit_trader(const game_dir& g, int idx, const std::function<void(player_rec&)>& edit);
// A copy of the header and of one trader record as the files hold them now.
game_hdr read_header(const game_dir& g);
player_rec read_trader(const game_dir& g, int idx);

// Today and n days before, as yyyymmdd in local time.
int day_number(int days_ago);
