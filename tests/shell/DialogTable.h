/*
 * Pairs a name with a factory closure for each window, and supplies the documents, view and
 * surface window those closures draw on. A test makes one Owners, walks the rows of DialogTable()
 * or looks one up by name, and calls row.make(owners) to get a new widget that the caller owns.
 * WindowsOf then lists that widget together with the windows nested in it, since some rows return
 * a parent dialog that carries the named one as a child. Dialogs receive pointers and references
 * into Owners, so they have to be destroyed before it; the tests get this by declaring Owners
 * first. The state in Owners and the static objects in DialogTable() are shared between rows, so
 * what one dialog changes there is still changed when the next is made.
 */
#pragma once
// Every dialog class of the program made with what its constructor needs, and
// the tool windows that are not dialogs: the table behind the tests that
// hold all windows to a laptop screen and all pictures to the screen's
// density. DialogSizesTable.NamesEveryDialogClass keeps it complete.

#include "app/ComputingDlg.h"
#include "app/DocumentInfoDlg.h"
#include "app/DocumentLayoutDlg.h"
#include "app/GetValueDlg.h"
#include "app/GlobalOptionsDlg.h"
#include "app/HttpDownloadDlg.h"
#include "app/SystemInfoDlg.h"
#include "app/TextInfosDlg.h"
#include "document/GyroluxDoc.h"
#include "document/creation/CreateProjectDlg.h"
#include "document/dicom/DicomDialogs.h"
#include "document/edits/AMRRescaleDlg.h"
#include "document/edits/AlignSlicesDlg.h"
#include "document/edits/InplaneResolutionFromFOVDlg.h"
#include "document/edits/MoveRotateSlicesDlg.h"
#include "document/formats/VTCFilesDlg.h"
#include "document/maps/ExportMapValuesDlg.h"
#include "document/maps/LoadingStatisticalMapDlg.h"
#include "document/scanner/RegisterFileFormatDlg.h"
#include "preprocessing/alignment/IntraSessionAlignmentDlg.h"
#include "preprocessing/pipeline/FMRPreprocessingDlg.h"
#include "preprocessing/pipeline/VTCPreprocessingDlg.h"
#include "preprocessing/properties/EditFMRDlg.h"
#include "preprocessing/properties/EditVTCInfosDlg.h"
#include "preprocessing/properties/TimeAsInnerLoopDlg.h"
#include "preprocessing/protocols/ProtocolConditionListDlg.h"
#include "preprocessing/protocols/ProtocolOptionsDlg.h"
#include "preprocessing/protocols/ProtocolPlotDlg.h"
#include "preprocessing/protocols/ShiftProtocolTimeDlg.h"
#include "preprocessing/protocols/StimulationProtocolDlg.h"
#include "preprocessing/smoothing/Inverse2DFFTDlg.h"
#include "resources/CommandIds.h"
#include "scripting/editor/EditOptionsDlg.h"
#include "scripting/editor/FindReplace.h"
#include "scripting/editor/ScriptEditorDlg.h"
#include "scripting/host/ScriptsDlg.h"
#include "shell/AboutDlg.h"
#include "shell/DisclaimerDlg.h"
#include "statistics/averaging/EventRelatedAveragingDlg.h"
#include "statistics/designs/GLMOptionsDlg.h"
#include "statistics/glm/GLMDesignMatrixDlg.h"
#include "statistics/glm/MultiStudyGLMDlg.h"
#include "statistics/glm/MultiStudyGLMOptionsDlg.h"
#include "statistics/glm/OverlayGLMDlg.h"
#include "statistics/glm/SingleStudyGLMDlg.h"
#include "statistics/ica/CortexBasedICADlg.h"
#include "statistics/ica/OverlayCbICADlg.h"
#include "statistics/maps/LinearCorrelationDlg.h"
#include "statistics/maps/TTestDlg.h"
#include "statistics/roi/DefineVOIDlg.h"
#include "statistics/roi/ROIAnalysisDlg.h"
#include "statistics/roi/ROIAnalysisOptionsDlg.h"
#include "statistics/roi/ROIGLMSpecificationsDlg.h"
#include "statistics/roi/ROITimeCourseOptionsDlg.h"
#include "statistics/roi/ReferencedVTCFilesDlg.h"
#include "surface/eeg/EegDialogs.h"
#include "surface/maps/SurfaceMapsDlg.h"
#include "surface/maps/TextureSlicingDlg.h"
#include "surface/meshes/CreateMeshDlg.h"
#include "surface/meshes/MeshTransformationDlgs.h"
#include "surface/morphing/DynamicMeshDlg.h"
#include "surface/morphing/MeshMorphingDlg.h"
#include "surface/morphing/MorphingOptionsDlg.h"
#include "surface/morphing/SphereMapsOptionsDlg.h"
#include "surface/movies/MovieCommands.h"
#include "surface/movies/MovieToolDlgs.h"
#include "surface/objects/FibersTableDlg.h"
#include "surface/objects/MeshExportCommands.h"
#include "surface/objects/MeshExportDlgs.h"
#include "surface/picking/RegionColoringOptionsDlg.h"
#include "surface/window/AxesOptionsDlg.h"
#include "surface/window/LightingMaterialDlgs.h"
#include "surface/window/OpenGLView.h"
#include "surface/window/RenderOptionDlgs.h"
#include "surface/window/ViewpointSettingsDlg.h"
#include "view2d/GyroluxView.h"
#include "view2d/display/ContrastBrightnessDlg.h"
#include "view2d/display/MultiMapLUTDlg.h"
#include "view2d/display/OverlayLUTDlg.h"
#include "view2d/display/OverlaySelectionDlg.h"
#include "view2d/display/TextLabelsDlg.h"
#include "view2d/input/AddTextDlg.h"
#include "view2d/input/SeedForBesaDlg.h"
#include "view2d/plots/2DPlotDlg.h"
#include "view2d/plots/PlotOptionsDlg.h"
#include "view2d/timecourses/ActivationMovieDlg.h"
#include "view2d/timecourses/AutoCrossCorrelationDlg.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"
#include "volume/cortex/AutoSegmentationDlg.h"
#include "volume/cortex/BridgeRemovalDlg.h"
#include "volume/cortex/CalcarineCutDlg.h"
#include "volume/cortex/CombineCortexMasksDlg.h"
#include "volume/segmentation/SegmentationOptionsDlg.h"
#include "volume/tools/3DPropertyFrame.h"
#include "volume/transforms/IsovoxelTransformationDlg.h"
#include "volume/transforms/SameSessionAlignmentDlg.h"
#include "volume/transforms/SameSessionPositionDlg.h"
#include "volume/transforms/StandardSAGTransformationDlg.h"
#include "volume/v16/16BitDataSetToolsDlg.h"
#include "volume/vtc/CreateVTCDlg.h"

#include <QPushButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dialogtable {

// What the dialogs are made for: an empty document of each kind, its 2D view
// and a surface window.
struct Owners {
    // Sets the documents up by hand, with no file read. The first gets a data type and no size or
    // voxels, so dialogs made for it meet a document that is otherwise as its constructor left it;
    // the second gets a small filled volume and a view.
    Owners()
    {
        fmr.m_strDataType = ".fmr";
        // The documents are members of this struct and are destroyed with it, so nothing else may
        // delete them. Auto-delete is therefore off for both, which matters for the volume once
        // its view is removed in the destructor.
        fmr.m_bAutoDelete = false;
        vmr.m_strDataType = ".vmr";
        vmr.m_bAutoDelete = false;
        // The three sizes have to agree with the block allocated and filled below: 16 * 16 * 16 is
        // 4096 voxels of one byte. A change here needs the same change in the allocation and in
        // the loop, or code that goes by the sizes would read past the block.
        vmr.m_nDimX = vmr.m_nDimY = vmr.m_nDimZ = 16;
        vmr.m_nLayoutColumns = vmr.m_nLayoutRows = 2;
        vmr.m_nZoomLevel = 1;
        vmr.m_pVMRData = GyAlloc<unsigned char>(16 * 16 * 16);
        // Gives the volume a varying picture in place of unset memory. The values run from 10 to
        // 209 and start again every 200 voxels: i = 199 gives 209, i = 200 gives 10, and the last,
        // i = 4095, gives 10 + 95 = 105. All fit an unsigned char, so the cast loses nothing.
        for (int i = 0; i < 16 * 16 * 16; ++i)
            vmr.m_pVMRData[i] = static_cast<unsigned char>(10 + i % 200);
        // Index 8 lies inside the volume on each axis, whose indices run from 0 to 15. A smaller
        // volume would need a smaller cursor as well.
        vmr.m_fCursorX = vmr.m_fCursorY = vmr.m_fCursorZ = 8.0f;
        // The link is made in both directions: the view is told its document here, and the
        // document its view on the next line. This comes last, when the volume already has its
        // sizes, voxels and cursor, so the view is not attached to a half-built document.
        vmrView.SetDocument(&vmr);
        vmr.AddView(&vmrView);
    }
    // Takes things down in the reverse of the order in which they were made. Members are destroyed
    // only after this body has run, so whatever needs both the document and its view intact has to
    // happen here.
    ~Owners()
    {
        // The surface window was made from the volume document, so it goes while that document is
        // whole and its view still registered. Left to the member's own destructor, it would go
        // after the view had been taken off. If no row asked for a surface window, the pointer is
        // null and this does nothing.
        surface.reset();
        // Members are destroyed from last to first, so the view goes before the document. Taking
        // it off here keeps the document from being destroyed with a view on its books that no
        // longer exists.
        vmr.RemoveView(&vmrView);
    }

    // Makes the surface window at the first call and hands out the same one afterwards, so rows
    // that need none do not pay for it. All surface dialogs made from one Owners share this window
    // and any state they leave in it. The reference holds until the Owners is destroyed.
    COpenGLView& Surface()
    {
        if (!surface)
            surface = std::make_unique<COpenGLView>(&vmr);
        return *surface;
    }

    CGyroluxDoc fmr;
    // Declared before the view and the surface window, which both point to it, so that it outlives
    // them when the members are destroyed. Keep this order when adding a member that refers to a
    // document.
    CGyroluxDoc vmr;
    CGyroluxView vmrView;
    // Null until Surface() is first called; use that method rather than this pointer.
    std::unique_ptr<COpenGLView> surface;
};

// The windows made by a row: the row's widget and the dialogs it holds (not
// the pop-ups of its drop-down lists).
inline std::vector<QWidget*> WindowsOf(QWidget& w)
{
    // The row's own widget comes first and is listed without the window test below, so the result
    // is never empty.
    std::vector<QWidget*> windows{&w};
    // findChildren searches all levels, so a dialog held by a nested widget is found too, whether
    // or not it is shown. isWindow() drops ordinary controls, which are part of their window's
    // layout, and the type test drops pop-ups, which are windows to Qt as well.
    for (QWidget* child : w.findChildren<QWidget*>())
        if (child->isWindow() && child->windowType() != Qt::Popup)
            windows.push_back(child);
    // The pointers are borrowed: they are good only while the row's widget lives, as that widget
    // owns the others.
    return windows;
}

struct DialogRow {
    // Two readings depend on this text. The completeness test takes what stands before the first
    // space as the class, so "CInverse2DFFTDlg (2D)" counts for CInverse2DFFTDlg; the number test
    // looks for the whole text, state included. A row therefore starts with the exact class name,
    // and a state follows after a space.
    const char* name;  // the class, and a state where it has more than one
    // The caller owns the result and destroys it before the Owners it passed. The static type is
    // QWidget because the table also holds a tool window; the number test casts its rows to
    // QDialog, so a row named there has to return a dialog as its outermost widget.
    std::function<std::unique_ptr<QWidget>(Owners&)> make;
};

// The class is named by the row and the argument types are deduced. A bare {} cannot be deduced,
// which is why rows write the type out, as in AxesOptionsValues{}. The pointer to the class
// converts to one to QWidget on return, and QWidget's virtual destructor makes deletion through it
// right.
template <class T, class... Args>
std::unique_ptr<QWidget> Make(Args&&... args)
{
    // Forwarding keeps references as references: o.fmr reaches a constructor as the document
    // itself and not as a copy, while a temporary arrives as one that can be moved from.
    return std::make_unique<T>(std::forward<Args>(args)...);
}

// A dialog of the surface window, made for the volume's surface window.
template <class T, class... Args>
std::unique_ptr<QWidget> WithSurface(Owners& o, Args&&... args)
{
    // Surface() runs before the constructor, so the first row of this kind also makes the surface
    // window. The dialog is given a reference to it as its first argument, with the row's other
    // arguments after it.
    return std::make_unique<T>(o.Surface(), std::forward<Args>(args)...);
}

// Builds a new vector at each call, but no window: a dialog comes into being only when its row's
// make is called. The closures capture nothing and take what they need from the Owners argument or
// from the statics below, so they stay valid when copied or when the vector is gone.
inline std::vector<DialogRow> DialogTable()
{
    using gy::RoiGlmDesign;
    // Static for two reasons: closures with an empty capture list may name static objects, and a
    // dialog given a reference to one can outlive this call. The price is that edits persist for
    // the whole run; the two ROI GLM rows work on this same design, in whichever order they are
    // made.
    static RoiGlmDesign roiDesign;
    static gy::MultiStudyDesign multiDesign;
    // Handed to the viewpoint settings dialog without const, so changes made through one such
    // dialog are seen by the next one.
    static SurfaceModel surfaceModel;
    static const CHHFindData findData;
    static const CHHReplaceData replaceData;
    // Where a class has several rows, each has its own name, because a lookup by name stops at the
    // first match.
    return {
        {"CComputingDlg", [](Owners&) { return Make<CComputingDlg>(); }},
        {"CDocumentInfoDlg", [](Owners&) { return Make<CDocumentInfoDlg>(); }},
        {"CDocumentLayoutDlg", [](Owners&) { return Make<CDocumentLayoutDlg>(); }},
        {"CGetValueDlg", [](Owners&) { return Make<CGetValueDlg>(); }},
        {"CGlobalOptionsDlg", [](Owners&) { return Make<CGlobalOptionsDlg>(); }},
        {"CHttpDownloadDlg", [](Owners&) { return Make<CHttpDownloadDlg>(); }},
        {"CSystemInfoDlg", [](Owners&) { return Make<CSystemInfoDlg>(); }},
        {"CTextInfosDlg", [](Owners&) { return Make<CTextInfosDlg>(); }},
        {"CCreateProjectDlg",
         [](Owners&) {
             auto dlg = std::make_unique<CCreateProjectDlg>();
             // Puts the dialog's values into its controls. The tests do not run the dialog
             // modally, so the row asks for this step itself; otherwise the window would be
             // measured with its controls as the constructor left them.
             dlg->UpdateData(false);
             return std::unique_ptr<QWidget>(std::move(dlg));
         }},
        {"CCreateProjectDlg with Advanced <<",
         [](Owners&) {
             auto dlg = std::make_unique<CCreateProjectDlg>();
             dlg->UpdateData(false);
             // Buttons bear their command id in decimal as object name, so the number is turned
             // into text for the search. click() runs the connected slots before it returns, so
             // the dialog is already in its other state when handed out. Without a button of that
             // name the dialog is returned as it stands.
             if (auto* advanced = dlg->findChild<QPushButton*>(QString::number(IDC_CP_ADVANCED)))
                 advanced->click();
             return std::unique_ptr<QWidget>(std::move(dlg));
         }},
        {"CExportDICOMDlg", [](Owners&) { return Make<CExportDICOMDlg>(); }},
        {"CRenameDicomFilesDlg", [](Owners&) { return Make<CRenameDicomFilesDlg>(); }},
        {"CRescaleAMRDlg", [](Owners& o) { return Make<CRescaleAMRDlg>(&o.fmr); }},
        {"CAlignSlicesDlg", [](Owners&) { return Make<CAlignSlicesDlg>(); }},
        {"CInplaneResolutionFromFOVDlg", [](Owners&) { return Make<CInplaneResolutionFromFOVDlg>(); }},
        {"CMoveRotateSlicesDlg", [](Owners&) { return Make<CMoveRotateSlicesDlg>(); }},
        {"CVTCFilesDlg", [](Owners& o) { return Make<CVTCFilesDlg>(&o.vmr); }},
        {"CExportMapValuesDlg", [](Owners&) { return Make<CExportMapValuesDlg>(); }},
        {"CLoadingStatisticalMapDlg", [](Owners&) { return Make<CLoadingStatisticalMapDlg>(); }},
        {"CRegisterFileFormatDlg", [](Owners&) { return Make<CRegisterFileFormatDlg>(); }},
        {"CIntraSessionAlignmentDlg (FMR)", [](Owners&) { return Make<CIntraSessionAlignmentDlg>(true); }},
        {"CIntraSessionAlignmentDlg (VTC)", [](Owners&) { return Make<CIntraSessionAlignmentDlg>(false); }},
        {"CSliceScanOrderDlg", [](Owners& o) { return Make<CSliceScanOrderDlg>(&o.fmr); }},
        {"CFMRPreprocessingDlg", [](Owners& o) { return Make<CFMRPreprocessingDlg>(&o.fmr); }},
        {"CMotionCorrectionOptionsDlg", [](Owners&) { return Make<CMotionCorrectionOptionsDlg>(); }},
        {"CVTCPreprocessingDlg", [](Owners& o) { return Make<CVTCPreprocessingDlg>(&o.vmr); }},
        {"CEditFMRDlg", [](Owners& o) { return Make<CEditFMRDlg>(&o.fmr); }},
        {"CEditVTCInfosDlg", [](Owners& o) { return Make<CEditVTCInfosDlg>(&o.vmr); }},
        {"CTimeAsInnerLoopDlg", [](Owners&) { return Make<CTimeAsInnerLoopDlg>(); }},
        {"CProtocolConditionListDlg", [](Owners&) { return Make<CProtocolConditionListDlg>(); }},
        {"CStimulationProtocolDlg", [](Owners& o) { return Make<CStimulationProtocolDlg>(o.fmr); }},
        {"CProtocolOptionsDlg",
         [](Owners& o) {
             // This dialog needs a protocol dialog to work on, so the row makes that first and
             // returns it as the outermost widget. The dialog the row is named after is reached
             // through WindowsOf.
             auto protocol = std::make_unique<CStimulationProtocolDlg>(o.fmr);
             // The plain new does not leak: the protocol dialog is passed as the parent, and a Qt
             // parent deletes its children. The two thus live and die together, and the options
             // dialog's reference to the other stays good.
             new CProtocolOptionsDlg(o.fmr, *protocol, protocol.get());
             return std::unique_ptr<QWidget>(std::move(protocol));
         }},
        {"CProtocolPlotDlg",
         [](Owners& o) {
             auto protocol = std::make_unique<CStimulationProtocolDlg>(o.fmr);
             auto* plot = new CProtocolPlotDlg(*protocol, 100);
             // The constructor is given no parent, so the plot is attached afterwards for
             // ownership. The flags have to be passed along: setParent with the parent alone
             // clears the window type, the plot would become an ordinary child inside the protocol
             // dialog, and WindowsOf would pass over it because isWindow() would be false.
             plot->setParent(protocol.get(), plot->windowFlags());
             return std::unique_ptr<QWidget>(std::move(protocol));
         }},
        {"CShiftProtocolTimeDlg", [](Owners&) { return Make<CShiftProtocolTimeDlg>(); }},
        {"CInverse2DFFTDlg (2D)", [](Owners&) { return Make<CInverse2DFFTDlg>(false); }},
        {"CInverse2DFFTDlg (3D)", [](Owners&) { return Make<CInverse2DFFTDlg>(true); }},
        {"CHHEditOptionsDlg", [](Owners&) { return Make<CHHEditOptionsDlg>(ScriptEditSettings{}); }},
        {"CHHFindDlg", [](Owners&) { return Make<CHHFindDlg>(findData, nullptr); }},
        {"CHHReplaceDlg", [](Owners&) { return Make<CHHReplaceDlg>(replaceData, nullptr); }},
        {"CScriptEditorDlg", [](Owners&) { return Make<CScriptEditorDlg>(); }},
        {"CScriptsDlg", [](Owners&) { return Make<CScriptsDlg>(); }},
        {"CAboutDlg", [](Owners&) { return Make<CAboutDlg>(); }},
        {"CDisclaimerDlg", [](Owners&) { return Make<CDisclaimerDlg>(); }},
        {"CEventRelatedAveragingDlg", [](Owners& o) { return Make<CEventRelatedAveragingDlg>(o.fmr); }},
        {"CGLMOptionsDlg", [](Owners& o) { return Make<CGLMOptionsDlg>(o.fmr, nullptr); }},
        {"CGLMDesignMatrixDlg", [](Owners&) { return Make<CGLMDesignMatrixDlg>(); }},
        {"CMultiStudyGLMDlg (FMR)", [](Owners& o) { return Make<CMultiStudyGLMDlg>(o.fmr); }},
        {"CMultiStudyGLMDlg (VMR)", [](Owners& o) { return Make<CMultiStudyGLMDlg>(o.vmr); }},
        {"CMultiStudyGLMOptionsDlg",
         [](Owners& o) {
             return Make<CMultiStudyGLMOptionsDlg>(o.vmr, MultiStudyGLMOptionsValues{}, nullptr, 0);
         }},
        {"COverlayGLMDlg", [](Owners& o) { return Make<COverlayGLMDlg>(o.vmr); }},
        {"COverlayGLMOptionsDlg", [](Owners&) { return Make<COverlayGLMOptionsDlg>(); }},
        {"CSingleStudyGLMDlg", [](Owners& o) { return Make<CSingleStudyGLMDlg>(o.fmr, 100); }},
        {"CCortexBasedICADlg", [](Owners&) { return Make<CCortexBasedICADlg>(); }},
        {"COverlayCbICADlg", [](Owners& o) { return Make<COverlayCbICADlg>(o.vmr); }},
        {"CLinearCorrelationDlg", [](Owners& o) { return Make<CLinearCorrelationDlg>(o.fmr, 100); }},
        {"CTTestDlg", [](Owners& o) { return Make<CTTestDlg>(o.fmr, 100); }},
        {"CDefineVOIDlg", [](Owners&) { return Make<CDefineVOIDlg>(); }},
        {"CROIAnalysisDlg", [](Owners& o) { return Make<CROIAnalysisDlg>(o.vmr); }},
        {"CROIAnalysisOptionsDlg", [](Owners&) { return Make<CROIAnalysisOptionsDlg>(); }},
        {"CROIGLMSpecificationsDlg", [](Owners&) { return Make<CROIGLMSpecificationsDlg>(roiDesign); }},
        {"CROIGLMOptionsDlg", [](Owners&) { return Make<CROIGLMOptionsDlg>(roiDesign); }},
        {"CROITimeCourseDlg", [](Owners&) { return Make<CROITimeCourseDlg>(); }},
        {"CROITimeCourseOptionsDlg",
         [](Owners&) {
             auto window = std::make_unique<CROITimeCourseDlg>();
             // Same arrangement as for the protocol options: the time course window is the parent,
             // owns the options dialog and is what the row returns, so a test has to go through
             // WindowsOf to measure the options.
             new CROITimeCourseOptionsDlg(*window, window.get());
             return std::unique_ptr<QWidget>(std::move(window));
         }},
        {"CROIDetailsDlg", [](Owners&) { return Make<CROIDetailsDlg>(std::string("ROI 1\n")); }},
        {"CReferencedVTCFilesDlg",
         [](Owners& o) { return Make<CReferencedVTCFilesDlg>(&o.vmr, std::vector<std::string>{"a.vtc"}, true); }},
        {"CEEGMEGDisplayOptionsDlg", [](Owners&) { return Make<CEEGMEGDisplayOptionsDlg>(gy::EegDisplayValues{}); }},
        {"CFiducialsDlg", [](Owners&) { return Make<CFiducialsDlg>(gy::FiducialValues{}); }},
        {"CSurfaceMapsDlg", [](Owners& o) { return WithSurface<CSurfaceMapsDlg>(o); }},
        {"CTextureSlicingDlg", [](Owners&) { return Make<CTextureSlicingDlg>(TextureSlicingValues{}); }},
        {"CCreateMeshDlg", [](Owners&) { return Make<CCreateMeshDlg>(CreateMeshDialogValues{}); }},
        {"CSurfaceMeshTransformationsDlg",
         [](Owners&) { return Make<CSurfaceMeshTransformationsDlg>(SurfaceTransformValues{}); }},
        {"CMeshTransformationOptionsDlg",
         [](Owners& o) { return WithSurface<CMeshTransformationOptionsDlg>(o, MeshTransformationValues{}); }},
        {"CDynamicMeshDlg", [](Owners&) { return Make<CDynamicMeshDlg>(DynamicMeshDialogValues{}); }},
        {"CMeshMorphingDlg",
         [](Owners& o) { return WithSurface<CMeshMorphingDlg>(o, MeshMorphingDialogValues{}); }},
        {"CMorphingOptionsDlg", [](Owners& o) { return WithSurface<CMorphingOptionsDlg>(o, MorphingOptionsValues{}); }},
        {"CSphereMapsOptionsDlg",
         [](Owners& o) { return WithSurface<CSphereMapsOptionsDlg>(o, SphereMapsOptionsValues{}); }},
        {"CRecordAVIMovieDlg", [](Owners&) { return Make<CRecordAVIMovieDlg>(); }},
        {"CViewpointMovieDlg", [](Owners& o) { return WithSurface<CViewpointMovieDlg>(o); }},
        {"C3dPathMovieDlg", [](Owners& o) { return Make<C3dPathMovieDlg>(o.vmr); }},
        {"CMovieToolDlg", [](Owners& o) { return Make<CMovieToolDlg>(o.vmr); }},
        {"CFibersTableDlg", [](Owners& o) { return WithSurface<CFibersTableDlg>(o); }},
        {"CExportVRMLDlg", [](Owners&) { return Make<CExportVRMLDlg>(); }},
        {"CExportSurfaceMeshDlg", [](Owners&) { return Make<CExportSurfaceMeshDlg>(gy::ExportSurfaceMeshValues{}); }},
        {"CExportMeshRotationDlg",
         [](Owners&) { return Make<CExportMeshRotationDlg>(gy::ExportMeshRotationValues{}); }},
        {"CRegionColoringOptionsDlg", [](Owners& o) { return WithSurface<CRegionColoringOptionsDlg>(o); }},
        {"CAxesOptionsDlg", [](Owners&) { return Make<CAxesOptionsDlg>(AxesOptionsValues{}); }},
        {"CMeshMaterialDlg", [](Owners&) { return Make<CMeshMaterialDlg>(MeshMaterialValues{}); }},
        {"CLightingOptionsDlg", [](Owners&) { return Make<CLightingOptionsDlg>(LightingValues{}); }},
        {"CTriangleStripDlg", [](Owners&) { return Make<CTriangleStripDlg>(TriangleStripValues{}, [] {}, [] {}); }},
        {"CProjectionTypeDlg", [](Owners&) { return Make<CProjectionTypeDlg>(ProjectionTypeValues{}); }},
        {"CRenderQualityDlg", [](Owners&) { return Make<CRenderQualityDlg>(RenderQualityValues{}); }},
        {"CViewpointSettingsDlg", [](Owners&) { return Make<CViewpointSettingsDlg>(surfaceModel, [] {}); }},
        {"CContrastBrightnessDlg", [](Owners& o) { return Make<CContrastBrightnessDlg>(&o.vmr); }},
        {"CMultiMapLUTDlg", [](Owners&) { return Make<CMultiMapLUTDlg>(); }},
        {"COverlayLUTDlg", [](Owners&) { return Make<COverlayLUTDlg>(); }},
        {"COverlayStatisticalMapsDlg", [](Owners& o) { return Make<COverlayStatisticalMapsDlg>(&o.vmr); }},
        {"CTextLabelsDlg", [](Owners& o) { return Make<CTextLabelsDlg>(&o.vmr); }},
        {"CAddTextDlg", [](Owners&) { return Make<CAddTextDlg>(); }},
        {"CSeedForBesaDlg", [](Owners&) { return Make<CSeedForBesaDlg>(SeedForBesaValues{}); }},
        {"C2DPlotDlg", [](Owners&) { return Make<C2DPlotDlg>(); }},
        {"CPlotOptionsDlg", [](Owners&) { return Make<CPlotOptionsDlg>(); }},
        {"CActivationMovieDlg", [](Owners&) { return Make<CActivationMovieDlg>(); }},
        {"CAutoCrossCorrelationDlg", [](Owners&) { return Make<CAutoCrossCorrelationDlg>(); }},
        {"CAutoCortexSegmentationDlg", [](Owners&) { return Make<CAutoCortexSegmentationDlg>(); }},
        {"CBridgeRemovalDlg", [](Owners& o) { return Make<CBridgeRemovalDlg>(&o.vmr); }},
        {"CCalcarineCutDlg", [](Owners&) { return Make<CCalcarineCutDlg>(); }},
        {"CCombineCortexMasksDlg", [](Owners& o) { return Make<CCombineCortexMasksDlg>(&o.vmr); }},
        {"CSegmentationOptionsDlg", [](Owners&) { return Make<CSegmentationOptionsDlg>(nullptr); }},
        {"CIsovoxelTransformationDlg", [](Owners&) { return Make<CIsovoxelTransformationDlg>(); }},
        {"CSameSessionAlignmentDlg", [](Owners&) { return Make<CSameSessionAlignmentDlg>(); }},
        {"CSameSessionPositionDlg", [](Owners&) { return Make<CSameSessionPositionDlg>(); }},
        {"CStandardSAGTransformationDlg", [](Owners&) { return Make<CStandardSAGTransformationDlg>(); }},
        {"C16BitDataSetToolsDlg", [](Owners& o) { return Make<C16BitDataSetToolsDlg>(&o.vmr); }},
        {"CCreateVTCDlg", [](Owners& o) { return Make<CCreateVTCDlg>(&o.vmr); }},
        {"CCreateVTCOptionsDlg", [](Owners&) { return Make<CCreateVTCOptionsDlg>(); }},
        // Tool windows that are not dialogs.
        {"C3DPropertyFrame",
         [](Owners& o) {
             // The frame is made through the program's own command, which returns nothing to this
             // row; the result is picked up from the document's member instead.
             OnOptions3DVolumeTools(o.vmr);
             // The caller's unique_ptr becomes responsible for deleting the frame, so the document
             // must not delete it too. If the command left no frame, the pointer is null and the
             // size test stops at its check for that.
             std::unique_ptr<QWidget> frame(o.vmr.m_p3DToolsFrame.data());
             return frame;
         }},
    };
}

}  // namespace dialogtable
