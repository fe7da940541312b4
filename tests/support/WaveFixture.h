// Forwards to doubles/WaveFixture.h for the files that include it by this path.
#pragma once

#include "doubles/WaveFixture.h"
