// The steps of one call after start-up: banner, login, welcome, command loop, goodbye.
#pragma once

#include <string>

struct trader_secret;

// Clears the screen and shows the title box.
void show_title_banner();
// Turns the BBS caller into a trader: 0 logged in (me set), -1 refused (reason shown).
int session_login();
// Login of a caller without a BBS: his trader's name and game password, or a new
// trader with a password of his choice. 0 logged in, -1 refused (reason shown).
int session_login_standalone();
// Registers a new trader (three attempts), with the password fields of secret when
// given; his slot, or -1 when every attempt failed. alias: the name the caller
// already chose (checked with alias_refusal), or nullptr to ask for one.
int session_register(const trader_secret* secret, const char* alias = nullptr);
// The refusal of a new trader without a BBS once today's NewTradersPerDay have
// joined, or nullptr while there is room. From the tables as they stand.
const char* standalone_cap_refusal();
// Why a name cannot be a trader's alias (a text for the caller), or nullptr when it
// can: length, printable characters only, and not a name the game uses itself.
const char* alias_refusal(const char* alias);
// Takes trader i into the game (refused while he plays elsewhere or is dead until a
// later day). proven: the password fields the caller proved, re-checked under the lock.
int session_enter_game(int i, const trader_secret* proven);
// The screens after a successful login: banner, universe line, daily log, mail, turns.
void session_welcome();
// The command prompt; returns when the trader quits or dies.
void session_main_loop();
// The command prompt's line as it stands now: time left and the trader's sector.
std::string command_prompt();
// What a trader reads when his command loop finds him killed.
constexpr const char* killed_text = "\n|12You have been killed.  Your spirit drifts back toward Sol...|07\n";
// Prints help: "main" the command help, anything else the instructions.
void show_help(const char* topic);
// Marks the logged-in trader offline and announces the departure (nothing before login).
void session_finish();
// Installed as the terminal's idle hook: live messages and the heartbeat.
void session_idle_hook();
// 1 when the caller may open the sysop menu: a BBS security level of at least
// SysopLevel, or a local session; never a caller without a BBS.
int sysop_allowed();
// The sysop menu, until Q or Enter; does nothing at all for anybody else.
void sysop_menu();
// ---- One call, as the door runs it -------------------------------------------
// The door's main, the fuzz targets, the tests and the benchmarks start and end a
// call with these three, so that every one of them runs the session the door runs.

// Starts the terminal of a call from sess and cfg: colour, screen lines, the end of
// the caller's time, the idle time-out (a -I of the default means the configured
// one), mirror nonzero to show it on the local console too; then the hooks of a
// session: live messages while a prompt waits, the game looked at again once per
// key, the six global keys, and the end of the call once a game file fails.
void session_start(int mirror);
// Runs one call from the banner to the goodbye: the daily maintenance when due,
// login, the welcome screens and the command loop, however a bail-out ends them;
// then, with the idle and key hooks off, marks the trader offline. Call it after
// session_start, with the game open and the caller's link up.
void session_run();
// The state of no call at all: an empty session record, no trader, nothing seen
// of the event ring or told of his ship, no tavern seat or docking remembered, and
// every hook of the terminal and the game off. For each new call in one process.
void session_reset();
// The terminal's stop hook of a session: t_bail_io once a game file could not be
// read or written (the files are as before the change that failed), else 0.
int session_stop_reason();
