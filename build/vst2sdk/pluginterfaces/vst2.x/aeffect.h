// Forwards the 2.4 plug-in interface to FST, Debian's GPL-3+ clean-room definitions.
#pragma once
#include "fst-completed.h"
