// What the POSIX link and console share behind platform.h: the close flag raised
// by terminate signals and the console input that a local wait can block on.
#pragma once

#include <csignal>

// Raised by SIGHUP, SIGTERM and SIGINT (and by a hung-up console); every link then
// reports "gone" at its next poll so the session ends in order. Never cleared.
extern volatile std::sig_atomic_t g_ctrl_close;

// Descriptor of the console input while keys are read from it, else -1.
int con_input_fd();
