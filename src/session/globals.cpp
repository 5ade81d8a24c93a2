// Process-wide session state, kept out of main.cpp so every module and test links it.
#include "session/session.h"

session_rec sess;
int32_t evt_last = 0;
int in_tavern = 0;
int prev_docked = 0;
