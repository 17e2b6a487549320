#pragma once
// `tk::Esito` is shared with the club server: see comune/esito.h.
#include "comune/esito.h"
