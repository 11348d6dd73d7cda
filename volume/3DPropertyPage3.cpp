/*
 * Builds the page on its dialog id; UpdateData moves no data and reports success.
 */
#include "volume/3DPropertyPage3.h"

#include "volume/VolumeToolsValues.h"

C3DPropertyPage3::C3DPropertyPage3(C3DPropertySheet* pSheet) : C3DPropertyPage(pSheet, gy::TalairachPageId::kDialog)
{
}

bool C3DPropertyPage3::UpdateData(bool /*bSaveAndValidate*/) { return true; }
