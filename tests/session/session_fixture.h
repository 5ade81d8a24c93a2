// The session tests' callers on real nodes now live in tests/support, shared with
// the other folders that drive several nodes.
#pragma once

#include "support/session_fixture.h"
