#pragma once
// C3DPropertyPage6: the "Segmentation" page (dialog 154). It keeps the value
// the segmentation tools paint ("New val:"), which ApplyToDocument copies; the
// segmentation controls come with the segmentation tools.

#include "volume/3DPropertyPage.h"

class C3DPropertyPage6 : public C3DPropertyPage {
    Q_OBJECT

public:
    explicit C3DPropertyPage6(C3DPropertySheet* pSheet);
    bool UpdateData(bool bSaveAndValidate) override;
};
