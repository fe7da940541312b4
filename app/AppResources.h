// Resource numbers and texts shared by the C++ code and the Windows resource
// script, so this header holds preprocessor definitions only.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_MORVANE_DIALOG 102
#define IDR_MAINFRAME 128

// System-menu command of the About item; Windows keeps the low four bits of a
// system command for itself, so the id is a multiple of 16.
#define IDM_ABOUTBOX 0x0010

#define MORVANE_ABOUT_MENU_TEXT "&About Morvane..."

#define MORVANE_FILE_VERSION 1, 0, 0, 1
#define MORVANE_FILE_VERSION_TEXT "1.0.0.1"
