#pragma once
// `tk::console` is shared with the club server: see comune/console.h.
#include "comune/console.h"
