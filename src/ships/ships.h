// Ships: the harm done to a trader's ship and everything that follows its
// destruction, for every command and hazard that can hurt one (combat, planets,
// the non-player traders, the self-destruct).
#pragma once

#include <cstdint>

// Both run with the game lock held (they take it themselves when a caller forgot,
// so a destruction and everything it posts is always one lock hold) and print only
// to the trader concerned when he is the one at the keyboard.

// Takes amount out of the victim's shields, then his fighters; a ship left with
// damage to spare is destroyed through destroy_player_ship. Returns 1 when the
// ship was destroyed, else 0. An amount of 0 or less, or an unknown victim, does
// nothing. attacker is the trader index who did it, or -1.
int damage_player(int victim, int32_t amount, const char* cause, int attacker);

// Everything that follows the loss of a ship: the attacker's reward, salvage and
// bounty, the fall back to an Escape Pod on a random neighbour (or, for a pod,
// death until tomorrow with a refit at Sol), the news, the victim's notice and
// the Corbomite blast. attacker -1 (or the victim himself) earns nobody anything.
void destroy_player_ship(int victim, int attacker, const char* cause);
