// The shared kit: typed numbers, the menu runner, files written whole.
#include "rules/kit.h"

#include <cstdarg>
#include <cstdio>

#include "term/term.h"

int me = -1;
int quitting = 0;

namespace {

// Far beyond any game quantity, far below where 64 bits would overflow.
constexpr int64_t num_ceiling = 1'000'000'000'000'000;

// The close flag of the innermost running menu.
bool* menu_closing = nullptr;

}  // namespace

int64_t num_parse(const char* s) {
    const bool negative = *s == '-';
    if (negative) s++;
    int64_t v = 0;
    for (; *s >= '0' && *s <= '9'; s++) {
        v = v * 10 + (*s - '0');
        if (v > num_ceiling) v = num_ceiling;
    }
    return negative ? -v : v;
}

int read_num(int64_t* out, int maxlen) {
    char buf[32];
    if (maxlen > static_cast<int>(sizeof buf) - 1) maxlen = sizeof buf - 1;
    if (t_getstr(buf, maxlen, t_in_digits) == 0) return 0;
    *out = num_parse(buf);
    return 1;
}

int32_t ask_up_to(const char* prompt, int32_t offer) {
    offer = nonneg(offer);
    t_printf("|05%s |07[|14%s|07] ", prompt, commas(offer));
    return t_getnum(offer, 0, offer);
}

void (*menu_find(std::span<const menu_item> items, int key))() {
    for (const menu_item& m : items)
        if (m.key == key) return m.run;
    return nullptr;
}

void menu_close() {
    if (menu_closing) *menu_closing = true;
}

void menu_run(std::span<const menu_item> items, const char* prompt, void (*draw_prompt)()) {
    // The keys the prompt accepts come from the table, so they cannot drift apart.
    std::string keys;
    for (const menu_item& m : items) keys += static_cast<char>(m.key);

    bool done = false;
    struct nest {
        bool* outer;
        explicit nest(bool* mine) : outer(menu_closing) { menu_closing = mine; }
        ~nest() { menu_closing = outer; }
    } scope(&done);

    while (!done && !quitting) {
        if (draw_prompt)
            draw_prompt();
        else
            t_out(prompt);
        // A prompt may find that what the menu works on is gone and close it.
        if (done || quitting) break;
        const int key = t_hotkey(keys.c_str());
        t_nl();
        db_refresh();
        if (auto run = menu_find(items, key)) run();
    }
}

int str_width(std::string_view text) {
    int w = 0;
    for (size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        if (c == '|' && i + 1 < text.size()) {
            if (text[i + 1] == '|') {
                i++;
            } else if (i + 2 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9' && text[i + 2] >= '0' &&
                       text[i + 2] <= '9') {
                i += 2;
                continue;
            }
        }
        w = c == '\n' ? 0 : w + 1;
    }
    return w;
}

void fit_add(line_fit& line, std::string_view piece, std::string_view indent) {
    const int w = str_width(piece);
    if (line.col > 0 && line.col + w > screen_width) {
        line.text += '\n';
        line.text += indent;
        line.col = str_width(indent);
    }
    line.text += piece;
    line.col += w;
}

std::string fit_words(std::string_view text, std::string_view indent) {
    std::string out;
    out.reserve(text.size() + 8);
    int col = 0;
    size_t space = std::string::npos;  // where in out the last space of this line is
    for (size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        if (c == '\n') {
            out += c;
            col = 0;
            space = std::string::npos;
            continue;
        }
        if (c == '|' && i + 2 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9' && text[i + 2] >= '0' &&
            text[i + 2] <= '9') {
            out.append(text.substr(i, 3));
            i += 2;
            continue;
        }
        if (c == ' ') space = out.size();
        out += c;
        if (c == '|' && i + 1 < text.size() && text[i + 1] == '|') out += text[++i];  // one column on screen
        if (++col <= screen_width || space == std::string::npos) continue;
        // The line ran past the edge: it ends at its last space, the rest moves down.
        const std::string rest = out.substr(space + 1);
        out.resize(space);
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += '\n';
        out += indent;
        out += rest;
        col = str_width(indent) + str_width(rest);
        space = std::string::npos;
    }
    return out;
}

void fit_printf(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    t_out(fit_words(buf));
}

int str_plain(char* s) {
    int n = 0;
    for (const char* r = s; *r; r++) {
        const unsigned char c = static_cast<unsigned char>(*r);
        if (c < 32 || c > 126 || c == '|') continue;
        s[n++] = *r;
    }
    s[n] = '\0';
    return n;
}

int file_replace(const char* tmp, const char* path) {
    if (std::rename(tmp, path) == 0) return 0;
    std::remove(path);
    if (std::rename(tmp, path) == 0) return 0;
    std::remove(tmp);
    return -1;
}
