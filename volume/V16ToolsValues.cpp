/*
 * Limits a window value and keeps paired options from being on together: additive wins over
 * multiplicative, while trilinear and sinc switch each other off.
 */
#include "volume/V16ToolsValues.h"

namespace gy {

// Results lie in 1..99: 0 gives 1 and 100 gives 99.
int V16ToolsValues::ClampWindowValue(int value)
{
    if (value >= 100)
        return 99;
    if (value <= 0)
        return 1;
    return value;
}

// Has no effect while additive is on; clear additive first.
void V16ToolsValues::SetMultiplicative(bool on)
{
    bMultiplicativeModel = on ? 1 : 0;
    if (bAdditiveModel)
        bMultiplicativeModel = 0;
}

void V16ToolsValues::SetAdditive(bool on)
{
    bAdditiveModel = on ? 1 : 0;
    if (bAdditiveModel)
        bMultiplicativeModel = 0;
}

void V16ToolsValues::SetTrilinear(bool on)
{
    bTrilinear = on ? 1 : 0;
    if (on)
        bSinc = 0;
}

void V16ToolsValues::SetSinc(bool on)
{
    bSinc = on ? 1 : 0;
    if (on)
        bTrilinear = 0;
}

}  // namespace gy
