// What the Win32 link and console share behind platform.h: the close flag raised
// by the console control handler and the console input that a local wait can
// block on. Included only by the *_win32.cpp files.
#pragma once

#include "platform/win32_headers.h"

// Raised (atomic exchange) by the console control handler on close, log-off,
// shutdown and break; every link then reports "gone" at its next poll so the
// session ends in order. Never cleared.
extern volatile LONG g_ctrl_close;

// The console input handle while keys are read from it, else null.
HANDLE con_input_handle();
