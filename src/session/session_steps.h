// The steps of one call after start-up: banner, login, welcome, command loop, goodbye.
#pragma once

#include <string>

struct trader_secret;

// Clears the screen and shows the title box.
void show_title_banner();
// Turns the BBS caller into a trader: 0 logged in (me set), -1 refused (reason shown).
int login();
// Login of a caller without a BBS: his trader's name and game password, or a new
// trader with a password of his choice. 0 logged in, -1 refused (reason shown).
int login_standalone();
// Registers a new trader (three attempts), with the password fields of secret when
// given; his slot, or -1 when every attempt failed.
int register_trader(const trader_secret* secret);
// Takes trader i into the game (refused while he plays elsewhere or is dead until a
// later day). proven: the password fields the caller proved, re-checked under the lock.
int enter_game(int i, const trader_secret* proven);
// The screens after a successful login: banner, universe line, daily log, mail, turns.
void welcome_screens();
// The command prompt; returns when the trader quits or dies.
void main_loop();
// The command prompt's line as it stands now: time left and the trader's sector.
std::string command_prompt();
// What a trader reads when his command loop finds him killed.
constexpr const char* killed_text = "\n|12You have been killed.  Your spirit drifts back toward Sol...|07\n";
// Prints help: "main" the command help, anything else the instructions.
void show_help(const char* topic);
// Marks the logged-in trader offline and announces the departure (nothing before login).
void finish();
// Installed as the terminal's idle hook: live messages and the heartbeat.
void idle_hook();
// 1 when the caller may open the sysop menu: a BBS security level of at least
// SysopLevel, or a local session.
int sysop_allowed();
// The sysop menu, until Q or Enter; does nothing at all for anybody else.
void sysop_menu();
// The terminal's stop hook of a session: t_bail_io once a game file could not be
// read or written (the files are as before the change that failed), else 0.
int session_stop_reason();
