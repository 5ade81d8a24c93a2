// Who is calling and how: the command line, ZQNODE and the BBS drop file turned into `sess`.
#pragma once

#include <cstdint>

// The door's version, as the banner and --version show it.
inline constexpr const char* door_version = "1.0";

// Who is calling and how, filled by door_setup from the command line, ZQNODE and
// the drop file. All zero until door_setup runs.
struct session_rec {
    char drop_path[300];   // path of the drop file that was read
    int32_t drop_kind;     // 1 DOOR.SYS, 2 DOOR32.SYS, 0 none
    int32_t link_type;     // link_console, link_serial or link_socket
    int32_t link_handle;   // socket or serial handle, or minus a COM port number
    int32_t baud;          // connection speed
    int32_t handle_given;  // 1 when -H named the handle
    int32_t time_given;    // 1 when -T named the time limit
    char real_name[64];    // caller's full BBS name: the key that finds his trader
    char bbs_alias[64];    // caller's BBS alias: offered as trader alias, console title
    int32_t security;      // BBS security level
    int32_t time_limit;    // minutes left for this call
    int32_t ansi;          // 1 ANSI colour, 0 plain text
    int32_t node;          // node number
    int32_t screen_lines;  // lines per screen
    int32_t local_mode;    // 1 local session, no BBS
    int32_t no_mirror;     // 1 do not mirror on the local console
    int32_t maint_mode;    // 1 run the maintenance and exit
    int32_t maint_if_due;  // 1 with maint_mode: only when today's pass has not run
    int32_t check_mode;    // 1 check the game files, report and exit
    int32_t backup_mode;   // 1 copy the game files under the lock into drop_path and exit
    int32_t newgame_mode;  // 1 back the game up into drop_path, make a new universe and exit
    int32_t scores_mode;   // 1 write the score bulletins (into drop_path, else BulletinDir) and exit
    int32_t standalone;    // 1 a socket caller with no BBS behind him (-H, no drop file):
                           //   he names his trader and proves it with a game password
    int32_t idle_secs;     // inactivity time-out in seconds
    char game_dir[300];    // game data directory
    char exe_dir[300];     // directory of the program file
};

// Inactivity time-out when neither the command line nor the drop file sets one;
// the configuration's own time-out then applies.
constexpr int32_t idle_secs_default = 300;

extern session_rec sess;


// Fills the global `sess` from the arguments (argv[0] is the program), the ZQNODE
// environment variable and the drop file (DOOR32.SYS or DOOR.SYS); without a drop
// file the session is local. Messages go to standard error. 0 when the session may
// start, -1 when the usage text must be shown, 1 when the version was asked for
// (and printed on standard output): the program ends with 0.
int door_setup(int argc, char** argv);

// Writes the usage text to standard error.
void door_usage();
