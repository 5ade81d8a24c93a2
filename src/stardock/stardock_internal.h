// What the StarDock's establishments share among themselves: their entry points
// from the hub and the small pieces of every money movement.
#pragma once

#include <cstdint>

#include "stardock/stardock.h"

// The establishments, each a loop of its own that returns to the hub.
void sd_emporium();
void sd_shipyards();
void sd_bank();
void sd_police();
void sd_tavern();
void sd_cinema();

// Takes amount from the current trader's credits when they still cover it; the
// caller holds the lock, so the test is made on the fresh record. 1 when paid.
int sd_pay(int64_t amount);

// Adds amount to a stored balance when the result still fits; 1 when added. A
// balance never passes what the field can hold.
int sd_credit(int32_t& balance, int64_t amount);

// Reads a line of typed text of at most maxlen characters that other traders may
// see: global keys are plain text, and what could drive a terminal is removed.
// Returns its length after that.
int sd_read_text(char* buf, int maxlen);
