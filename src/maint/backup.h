// Backing up a game while nodes play: the game lock is taken, every game file is
// copied whole, and the lock is let go, so the copy is one consistent moment of
// the game (no node is half-way through a change while it is made).
#pragma once

// The BACKUP command: copies the game in dir into dest under the game lock and
// prints one line on what was copied. dest is created (for the nodes' user and
// group only) or must be an empty directory; each copy is a file created new
// with the game files' mode, never through a link. The game is only read.
// Returns the exit code: 0 copied; 1 no destination given, or one refused or
// not creatable; 2 no game in dir, or a damaged one (the message names its
// files); 5 a file could not be read or written (the message names it).
int backup_command(const char* dir, const char* dest);
