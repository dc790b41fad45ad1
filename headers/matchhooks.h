// The filter and sound matchers the header routines call, as declared by the
// filter list and the sound associations. Kept so code written against the
// early declarations still builds; new code includes the actions headers.
#pragma once

#include "actions/filters.h"
#include "actions/sounds.h"
