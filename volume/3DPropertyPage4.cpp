/*
 * Hands the document's extents and gradient smoothing flag to the render values kept in the sheet,
 * then calls UpdateData, which moves nothing and reports success.
 */
#include "volume/3DPropertyPage4.h"

#include "document/GyroluxDoc.h"
#include "volume/3DPropertySheet.h"

C3DPropertyPage4::C3DPropertyPage4(C3DPropertySheet* pSheet)
    : C3DPropertyPage(pSheet, gy::VolumeRenderPageId::kDialog)
{
}

gy::VolumeRenderPageValues& C3DPropertyPage4::V() { return m_pSheet->m_values.volRend; }

void C3DPropertyPage4::OnInitDialog()
{
    // Without a document the sheet's render values stay as they are.
    if (CGyroluxDoc* doc = Document())
        V().OnInitDialog(doc->m_nDimX, doc->m_nDimY, doc->m_nDimZ, doc->m_bSmoothGradients != 0);
    UpdateData(false);
}

bool C3DPropertyPage4::UpdateData(bool /*bSaveAndValidate*/) { return true; }
