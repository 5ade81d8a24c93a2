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

// Delivers bytes to the link and the local mirror, doubling 255 on sockets.
void send_bytes(const void* bytes, int32_t count);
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
