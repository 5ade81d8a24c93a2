// Who is calling and how: the command line, ZQNODE and the BBS drop file turned into `sess`.
#pragma once

// Fills the global `sess` from the arguments (argv[0] is the program), the ZQNODE
// environment variable and the drop file (DOOR32.SYS or DOOR.SYS); without a drop
// file the session is local. Messages go to standard error. 0 when the session may
// start, -1 when the usage text must be shown.
int door_setup(int argc, char** argv);

// Writes the usage text to standard error.
void door_usage();
