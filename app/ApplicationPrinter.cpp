#include "app/ApplicationPrinter.h"

GyHook<QPrinter*()> g_hookApplicationPrinter;
