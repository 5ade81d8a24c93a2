// The shared kit of the game commands: who is playing, his record and hull, text
// fields read safely, saturating arithmetic for stored quantities, typed numbers,
// and the one menu runner. The scoped game lock, `lock_scope`, is in db.h. Every command folder uses these
// instead of writing its own.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "db/db.h"
#include "platform/platform.h"  // ZQ_PRINTF
#include "rules/rules.h"

// ---- The trader at the keyboard ----------------------------------------

extern int me;        // index of the trader playing in this process; -1 before login
extern int quitting;  // ends the command loop and every menu (quit, overnight rest, death)

// The record of the trader at the keyboard. Only valid once `me` is set.
inline player_rec& cur() { return db.players[me]; }

// The ship type of a hull number; a damaged number flies as an Escape Pod.
inline const ship_type& hull(int32_t type) {
    const ship_type* t = ship_of(type);
    return t ? *t : ships[0];
}
// The ship type a trader flies.
inline const ship_type& hull_of(const player_rec& p) { return hull(p.ship_type); }

// ---- The re-check under the lock ------------------------------------------

// What a command tells the trader when the re-check under the lock finds that
// another node changed what his choice depended on: nothing was done.
inline constexpr const char* situation_changed = "|12The situation changed - try again.|07\n";

// ---- Fixed-size text fields --------------------------------------------
//
// Record text fields need not end in a NUL; these read them bounded by the field.

template <size_t N>
std::string_view field_sv(const char (&f)[N]) {
    return std::string_view(f, strnlen(f, N));
}
template <size_t N>
std::string field_str(const char (&f)[N]) {
    return std::string(f, strnlen(f, N));
}
template <size_t N>
int field_len(const char (&f)[N]) {
    return static_cast<int>(strnlen(f, N));
}

// ---- Saturating arithmetic ----------------------------------------------
//
// Game quantities are computed in 64 bits and stored in 32: these bring a result
// back into what a field can hold instead of wrapping.

inline int32_t clamp32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}
// a + b, saturated to the int32 range.
inline int32_t sat_add(int32_t a, int64_t b) { return clamp32(static_cast<int64_t>(a) + b); }
// A stored count that may be damaged, read as at least 0.
inline int32_t nonneg(int32_t v) { return v > 0 ? v : 0; }
// a - b, never below 0 (and never overflowing).
inline int32_t sub_floor0(int32_t a, int64_t b) {
    const int64_t r = static_cast<int64_t>(a) - b;
    return r > 0 ? clamp32(r) : 0;
}

// ---- Typed numbers -------------------------------------------------------

// Value of digits after an optional "-", stopping at the first other character;
// saturates far beyond any game quantity (at +-10^15) instead of overflowing.
int64_t num_parse(const char* s);

// Reads a line of at most maxlen digits (a leading "-" allowed) and returns 1 with
// its value in *out; 0 for an empty line (*out untouched). The value is not range
// checked: the prompts that read this way each decide what a too large answer means
// (ask_figs takes all there is, ask_qty refuses it). A prompt with a range uses
// t_getnum, which asks again until the answer lies in it.
int read_num(int64_t* out, int maxlen);

// "How many" with all there is as the answer to Enter: prints the prompt and the
// offer in brackets and reads 0..offer with t_getnum (an offer below 0 counts as
// 0). 0 or less means nothing.
int32_t ask_up_to(const char* prompt, int32_t offer);

// ---- Menus ----------------------------------------------------------------

// One key of a menu (upper case; '\r' for Enter) and what it does.
struct menu_item {
    int key;
    void (*run)();
};

// The handler of a table's key; null when the table has none.
void (*menu_find(std::span<const menu_item> items, int key))();

// Runs a menu: prints the prompt (or calls draw_prompt when given), waits for one
// of the table's keys, refreshes the game and runs the key's handler, until a
// handler calls menu_close or the session is quitting. A draw_prompt may call
// menu_close too (what the menu works on is gone): no key is awaited then.
// Menus nest: menu_close ends the innermost one.
void menu_run(std::span<const menu_item> items, const char* prompt, void (*draw_prompt)() = nullptr);
void menu_close();

// ---- Fitting text to the caller's screen ------------------------------------

// The last column a line may reach: an 80-column terminal wraps on its own when
// a line fills the 80th, which would break every screen below it.
constexpr int screen_width = 79;

// How many columns the last line of text takes on the caller's screen: colour
// codes ("|" and two digits) take none and a doubled bar shows as one, as the
// terminal prints them.
int str_width(std::string_view text);

// A line built from pieces (without line breaks) that may not all fit: a piece
// that would run past screen_width starts a new line, after the given indent.
struct line_fit {
    std::string text;
    int col = 0;  // columns taken on the current line
};
void fit_add(line_fit& line, std::string_view piece, std::string_view indent = "");

// Text (with colour codes and line breaks) whose every line fits screen_width: a
// line that would run past it is broken at its last space that fits, the next
// line starting with indent. Every word and colour code stays; a text that fits
// comes back unchanged. A single word wider than the screen is left whole.
std::string fit_words(std::string_view text, std::string_view indent = "");
// t_printf through fit_words (with no indent).
void fit_printf(const char* fmt, ...) ZQ_PRINTF(1, 2);

// ---- Text one trader shows another -----------------------------------------

// Removes, in place, every byte that could drive another caller's terminal when
// the text is shown to him: anything but printable ASCII (control bytes, DEL and
// the 8-bit controls some terminals obey; the keyboard never types them) and the
// bar that starts a colour code. Returns the new length.
int str_plain(char* s);
// A record's text field as it may be shown to a caller: str_plain of a copy.
template <size_t N>
std::string field_plain(const char (&f)[N]) {
    std::string s = field_str(f);
    s.resize(static_cast<size_t>(str_plain(s.data())));
    return s;
}

// ---- Files written whole ---------------------------------------------------

// Puts the finished file tmp in the place of path, so a reader sees the old file
// or the new one, never half of one: renamed over it in one step where the system
// allows, elsewhere the old one goes first. 0, or -1 (tmp is then removed).
int file_replace(const char* tmp, const char* path);
