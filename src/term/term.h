// The caller's terminal: text with pipe colour codes out (ANSI or plain, CR LF,
// paging), keys and lines in (telnet and escape filters, time limits, global keys,
// redraw around live messages), and the string helpers the whole game uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"  // ZQ_PRINTF

// Terminal settings, filled by main before t_init.
struct term_cfg {
    int32_t ansi;        // 1 ANSI colour and screen control, 0 plain text
    int32_t lines;       // lines per screen, for paging
    int32_t end_time;    // Unix second when the call's time runs out; 0 no limit
    int32_t idle_secs;   // inactivity time-out in seconds; 0 or less none
    int32_t local_echo;  // 1 mirror every byte on the local console
};
extern term_cfg tcfg;
// Unix second by which the caller must be in the game, whatever he sends; 0 none.
extern int32_t t_login_deadline;

// ---- Output --------------------------------------------------------------

// Starts the terminal afresh: the clock of the last key starts now, the line
// record is empty, colours, paging, filters and warnings are as at start-up.
void t_init();
// Prints text with pipe colour codes and "\n" line ends (CR LF on the wire).
void t_out(std::string_view text);
// Formats (at most 2047 characters, cut beyond) and prints like t_out.
void t_printf(const char* fmt, ...) ZQ_PRINTF(1, 2);
// Ends the line: CR LF, and one line counted by the pager.
void t_nl();
// Sends what is queued for the caller now. Output is collected and goes out by
// itself at every key wait, after a live message, and when the buffer is full;
// this is for the other moments the caller must see it (before a sleep, at the
// end of the call). While the game lock is held it waits for the unlock.
void t_flush();
// Sends bytes unchanged: no colour codes, no line-end conversion.
void t_raw(const void* bytes, int32_t count);
// Sets the foreground colour 0..15, keeps the background.
void t_color(int fg);
// Clears the screen and homes the cursor (a form feed in plain text).
void t_cls();
// Rings the caller's bell; the local console stays silent.
void t_bell();
// Paged listings: t_more_on starts counting lines; t_aborted is 1 once the reader
// stopped the listing at a "[Pause]" prompt.
void t_more_on();
void t_more_off();
int t_aborted();

// Decimal text with thousands separators, any 64-bit value; eight rotating result
// buffers, so up to eight results can be used in one print.
const char* commas(int64_t n);
// Removes leading blanks/tabs and trailing blanks/tabs/CR/LF, in place.
void str_trim(char* s);
// Compares ignoring letter case; 0 when equal.
int str_icmp(const char* a, const char* b);
// 1 when text begins with prefix ignoring case (an empty prefix always matches).
int str_iprefix(const char* text, const char* prefix);
// Copies at most size - 1 characters and always terminates; size < 2 gives "".
void str_ncpy(char* dst, const char* src, int size);
// Text from a record made harmless to print to any trader with t_out: a bar is
// doubled (shown as itself, never a colour code) and every control or non-ASCII
// byte becomes "?", so a damaged or hostile name cannot drive a terminal. The
// record keeps what was typed (str_plain strips text before it is stored).
std::string str_shown(std::string_view text);

// ---- Input ---------------------------------------------------------------

// Thrown by t_bail and caught once, at the bail-out point in main, so every
// destructor between the key wait and main runs.
struct t_bail_out {
    int reason;  // one of the t_bail_* reasons
};
constexpr int t_bail_hangup = 1;   // the connection was lost
constexpr int t_bail_time = 2;     // the call's time ran out
constexpr int t_bail_idle = 3;     // no key for the inactivity time-out
constexpr int t_bail_over = 4;     // the game ended the session (its trader was killed)
constexpr int t_bail_io = 5;       // the game files could not be read or written
constexpr int t_bail_login = 6;    // the caller was not in the game by the login deadline

extern void (*t_idle_hook)();          // called at most once a second while waiting
extern void (*t_key_hook)();           // called for every key the caller types (null: none)
extern int (*t_global_hook)(int key);  // nonzero when it handled the key
extern const char* t_global_chars;     // keys offered to the global hook ("" = none)
extern int t_bail_reason;              // reason of the last bail-out
// Asked before every key is handed out; a nonzero answer is a t_bail_* reason and
// ends the session there (null: never).
extern int (*t_stop_hook)();
// Nonzero while output must wait: the game lock is held, and a caller who reads
// slowly must never keep the other nodes waiting for it. What is printed meanwhile
// goes out after the unlock; a key wait still shows its prompt (null: never).
extern int (*t_hold_hook)();

// Waits for the next key (0..255); may bail out. The key is not yet activity: a
// prompt that takes it calls t_key_used, one that drops it does not, so bytes no
// prompt wants never hold off the inactivity time-out.
int t_getch();
// Waits until Unix second `at`; what the caller types meanwhile (no activity) is
// kept for the next prompt, up to a few dozen keys; a hang-up still ends the call.
void t_wait_until(int64_t at);
// Marks a key the caller typed as used: it counts as activity, and the key hook runs.
void t_key_used();
// A key if one is waiting, else -1; a key counts as activity.
int t_inkey();
// Waits for a key from keys (letters folded to upper case; null = any) and echoes it.
int t_hotkey(const char* keys);
// Reads a line of at most maxlen characters; returns its length. Flags are the
// t_in_* values below, or-ed together.
int t_getstr(char* buf, int maxlen, int flags);
constexpr int t_in_upper = 1;      // letters folded to upper case
constexpr int t_in_digits = 2;     // digits only (and a leading "-")
constexpr int t_in_masked = 4;     // echo "*" for every character (passwords)
constexpr int t_in_no_global = 8;  // the global keys are plain text here

// Key codes the line editor and the prompts deal with.
constexpr int key_bs = 8;
constexpr int key_enter = 13;
constexpr int key_esc = 27;
constexpr int key_del = 127;
// Reads a number in lo..hi; an empty line gives def.
int32_t t_getnum(int32_t def, int32_t lo, int32_t hi);
// Waits for Y or N (Enter takes def); 1 for yes.
int t_yesno(int def);
// Shows "[Pause]" and waits for any key.
void t_pause();
// Seconds left in the call, or 99999 when there is no limit.
int32_t t_secs_left();
// Bracket output that interrupts the current screen line: the half-typed line is
// cleared at the outermost begin and redrawn at the matching end.
void t_async_begin();
void t_async_end();
// Between t_async_begin and t_async_end: the outermost end shows text (with pipe
// colour codes) as the line's new content instead of the interrupted line, for a
// prompt whose own words went stale meanwhile (nothing outside such a bracket).
void t_async_new_line(std::string_view text);
// Inside a global command: the line shown again after it is text (with pipe colour
// codes) instead of the prompt the command interrupted, whose words went stale
// meanwhile (nothing outside a global command).
void t_global_new_line(std::string_view text);
// Records the reason and throws t_bail_out.
[[noreturn]] void t_bail(int reason);
