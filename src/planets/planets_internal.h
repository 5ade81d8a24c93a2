// What the planet commands share among themselves: the planet a menu works on as
// the trader found it, names safe to print, rewards told after the lock, and the
// small prompts of the planet and citadel menus.
#pragma once

#include <cstdint>
#include <string>

// Planets of one sector that the commands look at: the first ones in table order.
constexpr int planets_looked_at = 16;

// The planet a menu works on, as it was when the trader came aboard, so that a
// slot destroyed and reused, or a world moved away, is never taken for it.
struct planet_visit {
    int idx = -1;
    int32_t created = 0;  // created_time and creator tell a reused slot apart
    int32_t creator = 0;
    int32_t owner = 0;    // the owner last seen while the trader was welcome
};
constexpr int visit_here = 0;   // still there, as the trader found it
constexpr int visit_gone = 1;   // destroyed, reused or moved out of his sector
constexpr int visit_taken = 2;  // its owner changed to one hostile to him

// The visit of planet idx as it stands now.
planet_visit visit_of(int idx);
// Compares the planet with the visit on the tables as they stand (refresh first);
// one of the visit_* results. A friendly change of owner is remembered.
int visit_check(planet_visit& v);
// Tells the trader that the planet of a failed visit_check is lost to him.
void visit_lost(int why);

// The name of planet idx, safe to print (see str_shown).
std::string planet_name(int idx);

// Experience and alignment earned under the lock: recorded quietly there and
// told with tell() once the lock is released.
struct gains {
    int32_t exp = 0;
    int32_t align = 0;
    int level_before = 0;
    bool align_first = false;  // told in the order they were earned
    // Both under the lock.
    void add_exp(int32_t delta);
    void add_align(int32_t delta);
    // After the lock: the lines adjust_exp and adjust_align would have shown.
    void tell() const;
};

// The three-way choice of a product or work force: 0..2, or -1 for anything else.
int choose_product(const char* title);
