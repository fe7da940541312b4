// Resource numbers shared by the C++ code and the Windows resource script, so
// this header and those it includes hold preprocessor definitions only (the
// resource compiler reads no more of them).
#pragma once

#include "texts/Texts.h"
#include "texts/Version.h"

#define IDS_ABOUTBOX 101
#define IDR_MAINFRAME 128

// System-menu command of the About item; Windows keeps the low four bits of a
// system command for itself, so the id is a multiple of 16.
#define IDM_ABOUTBOX 0x0010
// System-menu command of the settle time's item.
#define IDM_SETTLE 0x0020

// The resource script's names for the version.
#define MORVANE_FILE_VERSION_TEXT MORVANE_VERSION_TEXT
