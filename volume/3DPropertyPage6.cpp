/*
 * Builds the page on its dialog id; UpdateData moves no data and reports success.
 */
#include "volume/3DPropertyPage6.h"

#include "volume/VolumeToolsValues.h"

C3DPropertyPage6::C3DPropertyPage6(C3DPropertySheet* pSheet)
    : C3DPropertyPage(pSheet, gy::SegmentationPageId::kDialog)
{
}

bool C3DPropertyPage6::UpdateData(bool /*bSaveAndValidate*/) { return true; }
