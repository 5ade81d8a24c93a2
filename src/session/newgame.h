// Starting a new game over the current one, on the sysop's word: the old game is
// backed up whole first, and nothing is replaced while a trader plays.
#pragma once

// The NEWGAME command: shows what ends, asks the sysop on standard input to type
// NEWGAME, backs the game in dir up into dest (as BACKUP does) and makes a new
// universe from the configuration already loaded into cfg. Returns the exit code:
// 0 a new game was made; 1 no destination, not confirmed, or traders are playing
// (nothing changed); 2 no game in dir or the new universe could not be made; the
// backup's own code when the backup failed (nothing changed).
int newgame_command(const char* dir, const char* dest);
