// Process-wide session state, kept out of main.cpp so every module and test links it.
#include "session/session.h"

#include "db/db.h"
#include "session/session_steps.h"
#include "term/term.h"

int session_stop_reason() { return db_io_failed ? t_bail_io : 0; }
