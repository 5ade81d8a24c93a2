// Computer and information: the trader's mail and the daily log on demand.
#pragma once

#include <vector>

#include "db/sidefiles.h"

// Lists the trader's waiting messages, oldest first, and deletes those shown;
// quiet nonzero prints nothing when there are none. Messages not shown (more than
// one reading holds, or after the reader stopped the listing) wait for next time.
void cmd_read_mail(int quiet);
// Asks for a recipient and sends one message per line typed until a blank line;
// an online recipient is told at once.
void cmd_send_mail();
// Shows the daily log of yesterday and today (the last 60 entries), paged.
void cmd_daily_log();
// Prints daily log lines as news_read gave them ("yyyymmdd text"), paged.
void show_log_lines(const char (*lines)[news_entry_size], int n);

// Two status lines of the current trader: sector, turns, credits, fighters,
// shields, holds and cargo; experience, alignment, ship, mines, torpedoes, corp.
void cmd_quickstats();
// Lists the traders online now (title and alias, the caller marked "(you)"), or
// "Nobody." when the list is empty.
void cmd_whos_online();

// The ship information screen of trader idx (always the current trader); changes nothing.
void cmd_info(int idx);
// The state of the whole game: rules, counts, totals, the start date, node and drop file.
void cmd_game_status();
// All traders ranked by experience, highest first (index order among equals), paged.
void cmd_list_traders();
// The indexes of the traders in use (at most 2000) in that order, from the tables as they are.
std::vector<int> trader_ranking();
// The ship types 1..15, then the full details of the one the trader names.
void cmd_ship_catalog();
// The 23 ranks of one side (evil nonzero: the criminal titles) with their thresholds, paged.
void show_titles(int evil);
// Prints the table of the seven planet classes.
void show_planet_types();
