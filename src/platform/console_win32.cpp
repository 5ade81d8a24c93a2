// The local console on Windows: the caller's screen mirrored through a small ANSI
// interpreter (the console does not understand the sequences itself), raw key
// presses, the window title, and the control handler that turns a closed window,
// log-off, shutdown or break into an orderly end of the session.
#include "platform/platform.h"
#include "platform/win32_internal.h"

volatile LONG g_ctrl_close = 0;

namespace {

HANDLE g_cout = INVALID_HANDLE_VALUE;   // console output and input handles
HANDLE g_cin = INVALID_HANDLE_VALUE;
int g_cout_ok = 0;                      // output is mirrored on a real console
int g_cin_ok = 0;                       // keys are read from a real console
DWORD g_cin_mode = 0;                   // the input mode found by con_init
int g_handler_on = 0;                   // the control handler is installed
volatile LONG g_done = 0;               // con_done ran: the handler need not wait

// The interpreter: state 0 text, 1 after ESC, 2 inside ESC [ ... ; it lives across
// calls, so a sequence split between two writes is still understood.
int g_ast = 0;
int g_npar = 0;
int g_par[8];
int g_fg = 7, g_bg = 0, g_bold = 0, g_rev = 0;
WORD g_attr = 7;
COORD g_saved{0, 0};
constexpr int g_map[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI colour -> console colour

BOOL WINAPI ctrl_handler(DWORD event) {
    ::InterlockedExchange(&g_ctrl_close, 1);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The system ends the process when we return: give the session thread time
        // to notice the flag and end in order (trader saved and marked offline).
        for (int i = 0; i < 30 && !g_done; i++) ::Sleep(100);
    }
    return TRUE;  // handled: Ctrl-Break does not kill the process
}

void write_text(const char* p, int32_t n) {
    while (n > 0) {
        DWORD w = 0;
        if (!::WriteConsoleA(g_cout, p, static_cast<DWORD>(n), &w, nullptr) || w == 0) return;
        p += w;
        n -= static_cast<int32_t>(w);
    }
}

int clamp(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

void apply_rendition() {
    int fg = g_fg, bg = g_bg;
    if (g_rev) {
        fg = g_bg;
        bg = g_fg;
    }
    g_attr = static_cast<WORD>((g_bold ? 8 : 0) + g_map[fg] + 16 * g_map[bg]);
    ::SetConsoleTextAttribute(g_cout, g_attr);
}

void rendition() {
    int n = g_npar ? g_npar : 1;  // ESC [ m counts as ESC [ 0 m
    for (int i = 0; i < n; i++) {
        int p = g_par[i];
        if (p == 0) {
            g_bold = g_rev = 0;
            g_fg = 7;
            g_bg = 0;
        } else if (p == 1) {
            g_bold = 1;
        } else if (p == 7) {
            g_rev = 1;
        } else if (p == 22) {
            g_bold = 0;
        } else if (p == 27) {
            g_rev = 0;
        } else if (p >= 30 && p <= 37) {
            g_fg = p - 30;
        } else if (p == 39) {
            g_fg = 7;
        } else if (p >= 40 && p <= 47) {
            g_bg = p - 40;
        } else if (p == 49) {
            g_bg = 0;
        }
    }
    apply_rendition();
}

void fill(COORD from, DWORD count) {
    DWORD done = 0;
    ::FillConsoleOutputCharacterA(g_cout, ' ', count, from, &done);
    ::FillConsoleOutputAttribute(g_cout, g_attr, count, from, &done);
}

void command(char final) {
    CONSOLE_SCREEN_BUFFER_INFO bi;
    if (!::GetConsoleScreenBufferInfo(g_cout, &bi)) return;
    const int n = g_npar >= 1 && g_par[0] ? g_par[0] : 1;
    const int last_x = bi.dwSize.X - 1, last_y = bi.dwSize.Y - 1;
    COORD c = bi.dwCursorPosition;
    switch (final) {
    case 'A':
        c.Y = static_cast<SHORT>(clamp(c.Y - n, bi.srWindow.Top, last_y));
        break;
    case 'B':
        c.Y = static_cast<SHORT>(clamp(c.Y + n, 0, last_y));
        break;
    case 'C':
        c.X = static_cast<SHORT>(clamp(c.X + n, 0, last_x));
        break;
    case 'D':
        c.X = static_cast<SHORT>(clamp(c.X - n, 0, last_x));
        break;
    case 'H':
    case 'f': {
        int row = g_npar >= 1 && g_par[0] ? g_par[0] : 1;
        int col = g_npar >= 2 && g_par[1] ? g_par[1] : 1;
        c.Y = static_cast<SHORT>(clamp(bi.srWindow.Top + row - 1, 0, last_y));
        c.X = static_cast<SHORT>(clamp(col - 1, 0, last_x));
        break;
    }
    case 'J':
        fill(COORD{0, 0}, static_cast<DWORD>(bi.dwSize.X) * static_cast<DWORD>(bi.dwSize.Y));
        c = COORD{0, 0};
        break;
    case 'K':
        fill(c, static_cast<DWORD>(bi.dwSize.X - c.X));
        return;
    case 'm':
        rendition();
        return;
    case 's':
        g_saved = c;
        return;
    case 'u':
        c.X = static_cast<SHORT>(clamp(g_saved.X, 0, last_x));
        c.Y = static_cast<SHORT>(clamp(g_saved.Y, 0, last_y));
        break;
    default:
        return;
    }
    ::SetConsoleCursorPosition(g_cout, c);
}

}  // namespace

HANDLE con_input_handle() {
    return g_cin_ok ? g_cin : nullptr;
}

void con_init(int mirror) {
    if (!g_handler_on && ::SetConsoleCtrlHandler(ctrl_handler, TRUE)) g_handler_on = 1;
    g_done = 0;
    DWORD mode = 0;
    // A redirected standard output (a file, a pipe) is never written.
    g_cout = ::GetStdHandle(STD_OUTPUT_HANDLE);
    g_cout_ok = mirror && g_cout && g_cout != INVALID_HANDLE_VALUE && ::GetConsoleMode(g_cout, &mode);
    // Keys are read whether or not output is shown, so the sysop can type along.
    // Mode 0: no line editing, no echo, Ctrl-C arrives as the character 3.
    g_cin = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!g_cin_ok && g_cin && g_cin != INVALID_HANDLE_VALUE && ::GetConsoleMode(g_cin, &g_cin_mode) &&
        ::SetConsoleMode(g_cin, 0))
        g_cin_ok = 1;
    if (g_cout_ok) {
        ::SetConsoleOutputCP(437);
        g_ast = 0;
        g_fg = 7, g_bg = 0, g_bold = 0, g_rev = 0;
        g_attr = 7;
        ::SetConsoleTextAttribute(g_cout, g_attr);
    }
}

void con_title(const char* text) {
    if (!text || (!g_cout_ok && !g_cin_ok)) return;
    // Control characters are left out of the caller's name in the title bar.
    char clean[256];
    size_t n = 0;
    for (const char* p = text; *p && n < sizeof clean - 1; p++) {
        auto c = static_cast<unsigned char>(*p);
        if (c >= 32 && c != 127) clean[n++] = static_cast<char>(c);
    }
    clean[n] = '\0';
    ::SetConsoleTitleA(clean);
}

void con_write(const void* bytes, int32_t count) {
    if (!g_cout_ok || !bytes || count <= 0) return;
    auto* p = static_cast<const char*>(bytes);
    const char* run = p;  // start of the pending run of text
    for (int32_t i = 0; i < count; i++) {
        const char b = p[i];
        if (g_ast == 0) {
            if (b == '\a' || b == '\033') {  // the bell stays off the local console
                write_text(run, static_cast<int32_t>(p + i - run));
                run = p + i + 1;
                if (b == '\033') g_ast = 1;
            }
            continue;
        }
        run = p + i + 1;
        if (g_ast == 1) {
            if (b == '[') {
                g_ast = 2;
                g_npar = 0;
                for (int& v : g_par) v = 0;
            } else {
                g_ast = 0;  // ESC and the byte after it are both dropped
            }
            continue;
        }
        if (b >= '0' && b <= '9') {
            if (g_npar == 0) g_npar = 1;
            int& v = g_par[g_npar - 1];
            if (v < 10000) v = v * 10 + (b - '0');  // absurd values stay absurd, not negative
        } else if (b == ';') {
            g_npar = g_npar == 0 ? 2 : g_npar < 8 ? g_npar + 1 : 8;
        } else if (b != '=' && b != '?') {
            command(b);
            g_ast = 0;
        }
    }
    if (g_ast == 0) write_text(run, static_cast<int32_t>(p + count - run));
}

int con_poll_key() {
    if (!g_cin_ok) return -1;
    for (;;) {
        DWORD waiting = 0;
        if (!::GetNumberOfConsoleInputEvents(g_cin, &waiting) || waiting == 0) return -1;
        INPUT_RECORD ev;
        DWORD got = 0;
        if (!::ReadConsoleInputA(g_cin, &ev, 1, &got) || got == 0) return -1;
        // Key releases, keys without a character (cursor, function keys), mouse and
        // window events are dropped.
        if (ev.EventType == KEY_EVENT && ev.Event.KeyEvent.bKeyDown && ev.Event.KeyEvent.uChar.AsciiChar)
            return static_cast<unsigned char>(ev.Event.KeyEvent.uChar.AsciiChar);
    }
}

void con_done() {
    if (g_cout_ok) ::SetConsoleTextAttribute(g_cout, 7);
    if (g_cin_ok) ::SetConsoleMode(g_cin, g_cin_mode);
    g_cout_ok = 0;
    g_cin_ok = 0;
    ::InterlockedExchange(&g_done, 1);
}

int con_present() {
    DWORD mode = 0;
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    return in && in != INVALID_HANDLE_VALUE && ::GetConsoleMode(in, &mode) ? 1 : 0;
}
