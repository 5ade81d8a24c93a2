// Shared pieces of the session tests: callers brought to the command prompt and
// record edits between runs, on the door-made games of support/door_game.h.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.h"
#include "support/door_game.h"
#include "support/session_driver.h"

// Registers a trader through the real door on node 1 and leaves again: the game
// then holds him as a caller who has played once.
void session_register(const game_dir& g, const std::string& real_name, const std::string& alias,
                     const std::string& ship);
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
