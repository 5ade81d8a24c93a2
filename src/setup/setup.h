// Who is calling and how: the command line, ZQNODE and the BBS drop file turned into `sess`.
#pragma once

// The door's version, as the banner and --version show it.
inline constexpr const char* door_version = "1.0";

// Fills the global `sess` from the arguments (argv[0] is the program), the ZQNODE
// environment variable and the drop file (DOOR32.SYS or DOOR.SYS); without a drop
// file the session is local. Messages go to standard error. 0 when the session may
// start, -1 when the usage text must be shown, 1 when the version was asked for
// (and printed on standard output): the program ends with 0.
int door_setup(int argc, char** argv);

// Writes the usage text to standard error.
void door_usage();
