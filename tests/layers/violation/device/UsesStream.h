#pragma once

// An include the check must refuse: device/ stands below stream/.
#include "stream/StreamTiming.h"
