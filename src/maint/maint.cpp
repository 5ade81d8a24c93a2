// Daily maintenance. The pass itself arrives with the maintenance work; until then
// a new day changes nothing but what login does for each trader.
#include "maint/maint.h"

void maintenance_check() {}

void maintenance_run(int) {}
