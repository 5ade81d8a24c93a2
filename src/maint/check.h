// Integrity check of a game: every rule the record layouts and the game imply,
// checked over the whole game and reported one fault per line, each naming the
// file and the record it was found in.
#pragma once

#include <string>
#include <vector>

// Checks the game loaded in `db` (header and the five tables; no side files):
// the warp network and FedSpace, the places of the StarDock, the Class 0 ports
// and Terra, every stored number inside its range, every owner, creator, C.E.O.
// and member naming a record that exists, no negative counts or credits, and no
// trader in two places. When fresh is true it also checks what holds only right
// after creation (port stocks, hazards, mercenaries, nothing owned by traders).
// Empty when the game is sound.
std::vector<std::string> check_tables(bool fresh = false);

// Checks the game files in dir whole: takes the game lock (so nodes may be
// playing), reads every file as it lies on disk, lets the lock go and checks the
// file sizes, every text field ending inside its field, the tables as
// check_tables does, the mail and explored files and the event ring's sequence.
// Opens no file for writing and creates none. Empty when the game is whole.
std::vector<std::string> check_game_files(const char* dir);

// The CHECK command: prints every fault found in the game in dir and a last line
// saying how many; returns the exit code (0 whole, 2 no game there, 4 faults).
int check_command(const char* dir);
