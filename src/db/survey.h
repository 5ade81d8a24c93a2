// What a game directory holds, found without opening anything for writing: no
// game at all, a whole one, or one that must not be opened because files are
// missing, cut, grown or not files at all. Every way into a game (the door, the
// nightly maintenance, the check and the backup) looks first, so a damaged game
// is never played, restocked or copied as if it were whole, and a new universe is
// made only where not one game file lies.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

constexpr int survey_none = 0;     // not one game file: a new universe may be made here
constexpr int survey_whole = 1;    // every game file, each of the size the header says
constexpr int survey_damaged = 2;  // see faults

struct game_survey {
    int state = survey_none;
    // One line per file that is wrong, "zq_sect.dat: 0 bytes, not the 17776 the
    // header says"; empty unless damaged.
    std::vector<std::string> faults;
    // The header is there but the system failed to deliver it (a failing disk, a
    // file it will not open): the game may well be whole, the disk or the access
    // is what the sysop has to mend.
    bool read_failed = false;
};

// Looks at the game files in dir. The header is read (for the table sizes); the
// others are only looked at.
game_survey db_survey(const char* dir);

// What the sysop can do about a damaged game, as one line for his messages.
constexpr const char* db_survey_advice =
    "Restore every game file (zq_*.dat, zq_news.txt) from a backup, or remove all of them to start a new game.";

// Prints the refusal of a damaged game on out: the directory, each fault, that
// nothing was changed, and the advice, every line starting "ZQ64: ".
void db_survey_report(std::FILE* out, const char* dir, const game_survey& s);
