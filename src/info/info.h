// Computer and information: the trader's mail and the daily log on demand.
#pragma once

// Lists the trader's waiting messages, oldest first, and deletes those shown;
// quiet nonzero prints nothing when there are none. Messages not shown (more than
// one reading holds, or after the reader stopped the listing) wait for next time.
void cmd_read_mail(int quiet);
// Asks for a recipient and sends one message per line typed until a blank line;
// an online recipient is told at once.
void cmd_send_mail();
// Shows the daily log of yesterday and today (the last 60 entries), paged.
void cmd_daily_log();

// Two status lines of the current trader: sector, turns, credits, fighters,
// shields, holds and cargo; experience, alignment, ship, mines, torpedoes, corp.
void cmd_quickstats();
// Lists the traders online now (title and alias, the caller marked "(you)"), or
// "Nobody." when the list is empty.
void cmd_whos_online();
