#pragma once
// The application's printer: the one printer object that "Print Setup..."
// and the page setup of other windows share. The shell fills the hook; empty,
// it answers nullptr (no application, as in tests).

#include "platform/Hook.h"

class QPrinter;

extern GyHook<QPrinter*()> g_hookApplicationPrinter;
