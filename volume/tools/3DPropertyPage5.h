#pragma once
// C3DPropertyPage5: the "Spatial Transf" page (dialog 107): the functional
// project referenced by the volume, the exports of the transformed volume,
// maps and slab, the display of 3D maps and of the reference volume, the 3D-3D
// alignment with a reference volume, and the slab position from the
// same-session position values.
//
// The exports set a request of the document and render the 2D view once in
// the "Oblique 2D" slicing mode (the oblique pass); the view's renderer carries
// the request out and clears it. A request still set after the pass was not
// carried out: the page clears it, says that nothing was written and keeps
// what the document held.

#include "volume/tools/3DPropertyPage.h"

#include <QTimer>

#include <string>

#include "volume/transforms/StandardizeDialogValues.h"
#include "volume/tools/VolumeToolsValues.h"

class QCheckBox;
struct ExportDicomValues;
class QLineEdit;
class QPushButton;

class C3DPropertyPage5 : public C3DPropertyPage {
    Q_OBJECT

public:
    explicit C3DPropertyPage5(C3DPropertySheet* pSheet);

    bool UpdateData(bool bSaveAndValidate) override;

    // "&Select .FMR...": the prompt, then SelectFMRFile.
    void OnSelectFMR();
    // Reads the functional project's header into the document and loads (or
    // makes) its reference slices. False when the header could not be read.
    bool SelectFMRFile(const std::string& path);

    // The exports; the Shift variants export with the inverse transformation.
    void OnExportVMR(bool bShift);
    bool ExportVMRTo(const std::string& path);
    void OnExportVMP(bool bShift);
    bool ExportVMPTo(const std::string& path);
    void OnReplaceVMR();
    void OnExportAMR();
    bool ExportAMRTo(const std::string& path);
    // "Export .DCM": the "Export DICOM slices" dialog, then ExportDICOMWith.
    void OnExportDICOM();
    // The slab's slices as DICOM files made from the template of the values,
    // in their export folder (which becomes the current folder); the cross and
    // the slice border are hidden while the slices are made.
    bool ExportDICOMWith(const ExportDicomValues& values);
    void OnCreate3DMap();
    bool Create3DMapTo(const std::string& path);
    void OnAMRToVMR();
    bool AMRToVMRTo(const std::string& path);

    // The reference volume of the 3D-3D alignment.
    void OnLoadReference();
    bool LoadReferenceFile(const std::string& path);
    void OnAlign();

    // The display boxes.
    void OnShow3DMap();
    void OnOverlay3DMap();
    void OnMapIntersection(bool bShift);
    void OnShow3DRef();
    void OnSliceOrientation(int which);  // 0 SAG, 1 TRA, 2 COR
    // After the segmentation checking mode changed (Segmentation Options):
    // without a secondary volume none is shown; with one and a checking mode
    // on, "Show 3D map" is cleared (the checking display shows the two
    // volumes). The page shows its data; the sheet is applied when applying
    // at once.
    void SyncSecondaryVolumeState();

    // "Use 2D/3D POS values": dialog 240, or with Shift dialog 184.
    void OnUsePosValues(bool bShift);
    // What OK of dialog 240 does with its values: the slab, with all three
    // angles and the coordinate system of the .trf. A geometry that can not
    // be placed is refused with its message and changes nothing but the
    // values the page keeps for the next use (false).
    bool ApplySameSessionAlignment(const gy::SameSessionAlignmentValues& values);
    // What "&Set reslice values" of dialog 184 does with its values.
    void ApplySameSessionPosition(const gy::SameSessionPositionValues& values);
    // "Show ref .amr" of dialog 184.
    void ShowReferenceSlices(bool bShow);

    // The .trf prompt 0.5 s after an alignment.
    void OnTimer();
    // "Save .TRF": the prompt, then SaveTRFTo (the document's slab record).
    void OnSaveTRF();
    bool SaveTRFTo(const std::string& path);
    // "&Load .TRF": the prompt, then LoadTRFFile: the file into the sheet
    // (ReadTrfIntoSheet), the "Oblique 2D" mode applied, the slab overlay on.
    void OnLoadTRF();
    bool LoadTRFFile(const std::string& path);
    bool ReadTrfIntoSheet(const std::string& path);

    // "To iso-voxel": dialog 248, SetUpIsoVoxelFrom, the prompt, IsoVoxelTo.
    void OnToIsoVoxel();
    // The cursor at the volume centre, no angles, fields of view 256 / voxel
    // size and the dialog's sampler into the document (false, changing
    // nothing, for voxel sizes that are not positive).
    bool SetUpIsoVoxelFrom(const gy::IsoVoxelRequest& values);
    // The whole-volume transformation into the file, which is then opened.
    bool IsoVoxelTo(const std::string& path);
    // "To SAG": dialog 249, then ApplyStandardSag with its values.
    void OnToSAG();
    // LeftIsLeft from the convention; "Flip X-axis" mirrors the volume along
    // its third index; an orientation replaces the volume by its rotation into
    // the standard sagittal arrangement. The Reslicing angles end at 0.
    void ApplyStandardSag(const gy::StandardSagValues& values);

    // The Reslicing page in "Oblique 2D", applied once; and back to "Orthogonal".
    void ObliquePass();
    void BackToOrthogonal();

    QLineEdit* m_pFMRPath = nullptr;
    QCheckBox* m_pShow3DMap = nullptr;
    QCheckBox* m_pOverlay3DMap = nullptr;
    QCheckBox* m_pMapIntersection = nullptr;
    QCheckBox* m_pShow3DRef = nullptr;
    QCheckBox* m_pSag = nullptr;
    QCheckBox* m_pTra = nullptr;
    QCheckBox* m_pCor = nullptr;
    QLineEdit* m_pVTCTimePoint = nullptr;
    QTimer m_timer;  // timer 3

private:
    gy::SpatialTransfPageValues& V();
    bool ApplyingImmediately() const;
    // After the oblique pass: false (flag cleared, message shown) when the
    // request is still set.
    bool RequestCarriedOut(int& flag, const std::string& what);
    std::string PromptSave(const char* defExt, const char* filter);
    std::string PromptOpen(const char* defExt, const char* filter);
};
