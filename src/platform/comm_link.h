// The caller's link as every system's layer shares it: which kind it is, whether
// it is gone, and the bytes received but not yet handed out. comm.cpp runs the
// link; each system's file opens, feeds and closes its own handles.
#pragma once

#include <cstdint>

struct comm_link {
    int type = 0;                 // 0 local, 1 serial, 2 socket
    int hung = 0;                 // the link is gone; sticky until the next comm_open
    unsigned char rbuf[1024]{};   // received bytes not yet handed out
    int rpos = 0, rlen = 0;       // next byte to hand out, bytes held
    uint32_t last_cd_check = 0;   // tick of the last carrier check
};
extern comm_link g_link;

// How often a serial link asks the modem whether the carrier is still there.
constexpr uint32_t link_cd_check_ms = 500;

// The next held byte; only when one is held.
int link_take_byte();
// Marks the link gone and returns the "hung up" answer of comm_poll_byte.
int link_gone();

// Each system's part. The opens return what comm_open returns; the polls return
// what comm_poll_byte does, after filling rbuf.
int link_open_serial(int32_t handle, int32_t baud);
int link_open_socket(int32_t handle);
void link_send_serial(const unsigned char* p, int32_t n);
void link_send_socket(const unsigned char* p, int32_t n);
int link_poll_serial();
int link_poll_socket();
bool link_closed_by_console();  // the console asked the session to end
void link_release();            // gives back or closes the handles comm_open took
