/*
 * Sets only the number category of the process-wide C locale.
 */
#include "platform/NumberLocale.h"

#include <clocale>

void UseDecimalPointForNumbers()
{
    std::setlocale(LC_NUMERIC, "C");
}
