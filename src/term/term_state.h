// State shared by the output and input halves of the terminal; nothing outside
// src/term/ (and its tests) should need it.
#pragma once

#include <cstdint>

// Colour in force, DOS numbering: foreground 0..15, background 0..7.
extern int cur_fg;
extern int cur_bg;

// What has been sent since the last line end (colour sequences kept, CR left out),
// so a half-typed prompt can be redrawn. Holds at most line_max bytes.
constexpr int line_max = 599;
extern char line_buf[600];
extern int line_len;

// Unix second of the last key; the inactivity time-out counts from it.
extern int32_t last_key_time;

// Queues bytes for the link and the local mirror (255 is doubled on sockets when
// the queue goes out); they go out at the next flush point: a key wait, a redraw
// after a live message, a full buffer (t_flush).
void send_bytes(const void* bytes, int32_t count);
// Sends the queue even while the game lock is held: for a key wait, which the
// caller could not answer without seeing its prompt.
void flush_even_locked();
// Nesting depth of asynchronous output (t_async_begin .. t_async_end); such output
// never pages.
extern int in_async;
// A "[Pause]" prompt is waiting for its key. Live messages that the idle hook
// prints meanwhile are kept aside (see out_deferring) and shown after the pause.
extern int in_pause;
// Nonzero while output is kept aside for after the pause instead of being queued.
extern int out_deferring;
// Starts a "[Pause]" wait / ends it: the pause's prompt must already be erased at
// the end, since what was kept aside during it follows at once.
void pause_begin();
void pause_end();
// Appends sent bytes to the line record (CR skipped, cut at line_max).
void line_add(const char* bytes, int32_t count);
// Sets the colour (negative keeps that part) and sends the ANSI sequence.
void set_color(int fg, int bg);
// Sends bytes and records them as screen-line content.
void send_text(const char* bytes, int32_t count);
// Wipes a "[Pause]" prompt off the current screen line.
void erase_prompt();
// Resets the output half to its start-up state.
void term_out_reset();
