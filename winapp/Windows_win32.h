// The Windows headers as every Win32 source of the program includes them.
#pragma once

#include <windows.h>
#include <commctrl.h>
