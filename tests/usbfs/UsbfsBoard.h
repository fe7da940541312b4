// Forwards to doubles/UsbfsBoard.h for the files that include it by this path.
#pragma once

#include "doubles/UsbfsBoard.h"
