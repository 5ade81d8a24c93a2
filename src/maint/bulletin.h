// Score bulletins: the day's rankings as files a BBS or a web page shows.
#pragma once

// Score bulletins for the BBS and the web: the trader and corporation rankings of
// the tables as they are, written whole into dir as scores.ans (ANSI colour),
// scores.asc (plain ASCII) and scores.html (one page, no script). 0, or -1 with
// the file that failed named on standard error.
int bulletin_write(const char* dir);
// The SCORES command: reads the game in game_dir under the lock and writes the
// bulletins into dest, or into the configured BulletinDir when dest is empty.
// Returns the exit code: 0 written; 1 no directory to write to; 2 no game; 5 a
// file could not be written.
int scores_command(const char* game_dir, const char* dest);
