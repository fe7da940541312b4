// Forwards to doubles/ChildProcess.h for the files that include it by this path.
#pragma once

#include "doubles/ChildProcess.h"
