#pragma once
// C3DPropertyPage3: the "Talairach" page (dialog 105). It keeps the grid
// display values that ApplyToDocument copies; the landmark and transformation
// controls come with the Talairach tools.

#include "volume/3DPropertyPage.h"

class C3DPropertyPage3 : public C3DPropertyPage {
    Q_OBJECT

public:
    explicit C3DPropertyPage3(C3DPropertySheet* pSheet);
    bool UpdateData(bool bSaveAndValidate) override;
};
