// A game played through the real door on several nodes: a game directory with a
// universe of the real creation step, records edited between sessions, and callers
// that register, log in, type keys and read their screens as plain text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "db/records.h"
#include "support/session_driver.h"

// A game directory of 100 sectors and 10 trader slots with no non-player traders
// and every sector hazard cleared, so that only what a test lays out meets the
// traders. Removed with its contents at the end.
struct door_game {
    std::string path;
    door_game();
    ~door_game();
    door_game(const door_game&) = delete;
    door_game& operator=(const door_game&) = delete;

    // Opens the game, runs change under the lock, writes it back and closes.
    void edit(const std::function<void()>& change) const;
    // Opens the game, runs look on the tables as they stand, and closes.
    void read(const std::function<void()>& look) const;
    // Runs the daily maintenance as a sysop would from the command line.
    void maintenance() const;
};

// One caller on one node and how far his screen has been read.
struct door_caller {
    zq_node node;
    size_t seen = 0;
    ~door_caller();
    // What arrived after the part already read, as plain text.
    std::string screen() const;
};

// Starts the door for name on node with a DOOR32.SYS of its own.
void door_start(door_caller& c, const door_game& g, const std::string& name, int node);
// Waits until text arrives after what was read (and reads past it); false on
// time-out or when the door hung up first.
bool door_see(door_caller& c, std::string_view text, int timeout_ms = 8000);
void door_type(door_caller& c, std::string_view keys);
// From the welcome of a known trader to his command prompt.
void door_to_prompt(door_caller& c);
// Registers name (alias and ship) as a new trader and brings him to his prompt.
void door_register(door_caller& c, const door_game& g, const std::string& name, int node);
// Quits at the command prompt and waits for the door to end.
void door_quit(door_caller& c);
