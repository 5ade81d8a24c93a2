// The sysop's log: who called, how each call ended, wrong passwords, new traders,
// the sysop's own actions and the nightly pass, one dated line each. The lines go
// to standard error (the journal under systemd) and, unless LogFile = 0, to
// zq64.log in the game directory. Their shape is fixed, so that tools such as
// fail2ban can read them:
//   2026-12-17 06:59:01 ZQ64 node 3: failed password for "Kirk" from 203.0.113.5
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"  // ZQ_PRINTF

// Writes one line (the text after "node N: "). Text a caller typed goes in only
// through slog_name.
void slog(const char* fmt, ...) ZQ_PRINTF(1, 2);
// As slog, to the log file only: for lines standard error has had already.
void slog_file_only(const char* fmt, ...) ZQ_PRINTF(1, 2);
// A name a caller chose, fit for one log line: in double quotes, control bytes
// and colour codes dropped, a double quote inside turned into a single one.
std::string slog_name(std::string_view name);
// " from <address>" when the caller's address is known, else "".
std::string slog_from();
// Where the file lines go: zq64.log in this directory, or nowhere when dir is
// empty (until the game directory is known, and with LogFile = 0).
void slog_to(const char* dir);
