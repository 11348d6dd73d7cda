#pragma once
// C3DPropertyPage4: the "Vol Rend" page (dialog 106): the volume rendering of
// the anatomical volume into the fourth quadrant of the 2D view.

#include "volume/3DPropertyPage.h"

#include "volume/VolumeRenderPageValues.h"

class C3DPropertyPage4 : public C3DPropertyPage {
    Q_OBJECT

public:
    explicit C3DPropertyPage4(C3DPropertySheet* pSheet);
    bool UpdateData(bool bSaveAndValidate) override;

protected:
    // The look-at point in the middle of the volume, smoothing from the document.
    void OnInitDialog() override;

private:
    gy::VolumeRenderPageValues& V();
};
