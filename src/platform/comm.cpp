// The caller's link, the same on every system: the kind of link, the bytes
// held between polls, and a hang-up that stays until the next open.
#include "platform/comm_link.h"
#include "platform/platform.h"

comm_link g_link;

int link_take_byte() {
    return g_link.rbuf[g_link.rpos++];
}

int link_gone() {
    g_link.hung = 1;
    return -2;
}

int comm_open(int type, int32_t handle, int32_t baud) {
    comm_close();
    g_link.hung = 0;
    int r = 0;
    if (type == 1) {
        g_link.type = 1;
        r = link_open_serial(handle, baud);
    } else if (type == 2) {
        g_link.type = 2;
        r = link_open_socket(handle);
    }
    if (r != 0) comm_close();  // nothing half-open stays behind an unusable handle
    return r;
}

int comm_type() {
    return g_link.type;
}

void comm_send(const void* bytes, int32_t count) {
    if (g_link.hung || !bytes || count <= 0) return;
    auto* p = static_cast<const unsigned char*>(bytes);
    if (g_link.type == 2) link_send_socket(p, count);
    if (g_link.type == 1) link_send_serial(p, count);
}

int comm_poll_byte() {
    if (link_closed_by_console()) return -2;
    if (g_link.type == 0) return -1;
    if (g_link.hung) return -2;
    if (g_link.rpos < g_link.rlen) return link_take_byte();
    return g_link.type == 2 ? link_poll_socket() : link_poll_serial();
}

void comm_close() {
    link_release();
    g_link.type = 0;
    g_link.rpos = g_link.rlen = 0;
}
