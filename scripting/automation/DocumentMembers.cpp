#include "scripting/automation/DocumentMembers.h"

#include "document/GyroluxDoc.h"
#include "document/edits/AMRRescale.h"
#include "scripting/automation/AutomationObjects.h"
#include "scripting/automation/GlmDesignMembers.h"
#include "scripting/automation/MemberCoordinates.h"
#include "scripting/automation/PreprocessingMembers.h"
#include "scripting/automation/DocumentLayoutMembers.h"
#include "scripting/automation/ProjectCreationMembers.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/window/DocumentSurfaceMethods.h"
#include "surface/window/OpenGLView.h"
#include "surface/window/SurfaceModule.h"
#include "volume/cortex/BridgeRemovalDocument.h"
#include "volume/segmentation/SegmentationDocument.h"
#include "volume/tools/3DPropertyFrame.h"


#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using DmArgs = std::vector<AutomationValue>;

void DmBindMethod(const char* name, DocumentMemberBody body)
{
    BindDocumentMember(name, std::move(body));
}

// Whether a property is a value of the functional project's header, which a
// save writes: a put that changes it there leaves the project unsaved.
enum class DmSaved { No, InFmrHeader };

template <class T>
void DmPut(CGyroluxDoc& doc, T& member, T value, DmSaved saved)
{
    if (saved == DmSaved::InFmrHeader && doc.IsFMR() && member != value)
        doc.SetModifiedFlag(true);
    member = value;
}

void DmIntProperty(const char* name, int CGyroluxDoc::*member, DmSaved saved = DmSaved::No)
{
    BindDocumentProperty(
        name, [member](CGyroluxDoc& doc) { return AutomationValue::Int(doc.*member); },
        [member, saved](CGyroluxDoc& doc, const AutomationValue& v) { DmPut(doc, doc.*member, int(v.int32), saved); });
}

void DmFloatProperty(const char* name, float CGyroluxDoc::*member, DmSaved saved = DmSaved::No)
{
    BindDocumentProperty(
        name, [member](CGyroluxDoc& doc) { return AutomationValue::Double(doc.*member); },
        [member, saved](CGyroluxDoc& doc, const AutomationValue& v) {
            DmPut(doc, doc.*member, static_cast<float>(v.number), saved);
        });
}

// A time of the header in milliseconds kept as a float and read as a whole
// number (cut towards zero).
void DmTruncatedTimeProperty(const char* name, float CGyroluxDoc::*member)
{
    BindDocumentProperty(
        name, [member](CGyroluxDoc& doc) { return AutomationValue::Int(static_cast<std::int32_t>(std::trunc(doc.*member))); },
        [member](CGyroluxDoc& doc, const AutomationValue& v) {
            DmPut(doc, doc.*member, static_cast<float>(v.int32), DmSaved::InFmrHeader);
        });
}

void DmColourProperties(const char* prefix, int (GyStimulationProtocol::*colour)[3])
{
    static const char* const kComponents[3] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        const std::string name = std::string(prefix) + kComponents[c];
        BindDocumentProperty(
            name.c_str(), [colour, c](CGyroluxDoc& doc) { return AutomationValue::Int((doc.*colour)[c]); },
            [colour, c](CGyroluxDoc& doc, const AutomationValue& v) { (doc.*colour)[c] = v.int32; });
    }
}

// A property that only reads: its put changes nothing and succeeds.
void DmReadOnlyProperty(const char* name, std::function<AutomationValue(CGyroluxDoc&)> get)
{
    BindDocumentProperty(name, std::move(get), [](CGyroluxDoc&, const AutomationValue&) {});
}

// The slice count and the volume counts by kind; other kinds give nothing.
AutomationValue DmNrOfSlices(CGyroluxDoc& doc)
{
    if (doc.IsVMR())
        return AutomationValue::Int(doc.m_nDimZ);
    if (doc.IsFMR())
        return AutomationValue::Int(doc.m_nSlices);
    if (doc.IsAMR())
        return AutomationValue::Int(doc.m_nImageCount);
    return {};
}

AutomationValue DmNrOfVolumes(CGyroluxDoc& doc)
{
    if (doc.IsVMR())
        return AutomationValue::Int(doc.m_nVTCVolumes);
    if (doc.IsFMR())
        return AutomationValue::Int(doc.m_nVolumes);
    if (doc.IsAMR())
        return AutomationValue::Int(1);
    return {};
}

AutomationValue DmNrOfSkippedVolumes(CGyroluxDoc& doc)
{
    if (doc.IsFMR())
        return AutomationValue::Int(doc.m_nSkippedVolumes);
    if (doc.IsVMR() || doc.IsAMR())
        return AutomationValue::Int(-1);
    return {};
}

void DmPutProtocolResolution(CGyroluxDoc& doc, std::int32_t value)
{
    if (doc.m_nConditions <= 0) {
        doc.m_nProtocolResolution = value == 2 ? 2 : 1;
        return;
    }
    if (value == doc.m_nProtocolResolution)
        return;
    // The conversions set the unit themselves.
    if (value == 2)
        doc.ConvertProtocolToMsec();
    else
        doc.ConvertProtocolToVolumes();
}

void DmBindProperties()
{
    BindDocumentProperty(
        "PathName", [](CGyroluxDoc& doc) { return AutomationValue::String(doc.GetPathName()); },
        [](CGyroluxDoc& doc, const AutomationValue& v) { doc.SetPathName(v.text); });
    DmFloatProperty("MapThreshold", &CGyroluxDoc::m_fMapThresholdMin);
    DmIntProperty("MapClusterSize", &CGyroluxDoc::m_nClusterSize);
    DmFloatProperty("PixelSizeOfInplaneX", &CGyroluxDoc::m_fInplaneResolutionX, DmSaved::InFmrHeader);
    DmFloatProperty("PixelSizeOfInplaneY", &CGyroluxDoc::m_fInplaneResolutionY, DmSaved::InFmrHeader);
    BindDocumentProperty(
        "SliceThickness", [](CGyroluxDoc& doc) { return AutomationValue::Double(doc.m_fSliceThickness); },
        [](CGyroluxDoc& doc, const AutomationValue& v) {
            DmPut(doc, doc.m_fSliceThickness, static_cast<float>(v.number), DmSaved::InFmrHeader);
            doc.m_fSliceDistance = doc.m_fSliceGap + doc.m_fSliceThickness;
        });
    BindDocumentProperty(
        "GapThickness", [](CGyroluxDoc& doc) { return AutomationValue::Double(doc.m_fSliceGap); },
        [](CGyroluxDoc& doc, const AutomationValue& v) {
            DmPut(doc, doc.m_fSliceGap, static_cast<float>(v.number), DmSaved::InFmrHeader);
            doc.m_fSliceDistance = doc.m_fSliceGap + doc.m_fSliceThickness;
        });
    DmTruncatedTimeProperty("TR", &CGyroluxDoc::m_fTR);
    DmTruncatedTimeProperty("InterSliceTime", &CGyroluxDoc::m_fInterSliceTime);
    DmIntProperty("TimeResolutionVerified", &CGyroluxDoc::m_bTimeResolutionVerified, DmSaved::InFmrHeader);
    DmIntProperty("VoxelResolutionVerified", &CGyroluxDoc::m_bVoxelResolutionVerified, DmSaved::InFmrHeader);
    BindDocumentProperty(
        "StimulationProtocolResolution", [](CGyroluxDoc& doc) { return AutomationValue::Int(doc.m_nProtocolResolution); },
        [](CGyroluxDoc& doc, const AutomationValue& v) { DmPutProtocolResolution(doc, v.int32); });
    DmReadOnlyProperty("NrOfStimulationProtocolConditions",
                       [](CGyroluxDoc& doc) { return AutomationValue::Int(doc.m_nConditions); });
    BindDocumentProperty(
        "StimulationProtocolExperimentName", [](CGyroluxDoc& doc) { return AutomationValue::String(doc.m_strExperimentName); },
        [](CGyroluxDoc& doc, const AutomationValue& v) { doc.m_strExperimentName = v.text; });
    DmColourProperties("StimulationProtocolBackgroundColor", &GyStimulationProtocol::m_anBackgroundColor);
    DmColourProperties("StimulationProtocolTextColor", &GyStimulationProtocol::m_anTextColor);
    DmColourProperties("StimulationProtocolTimeCourseColor", &GyStimulationProtocol::m_anTimeCourseColor);
    BindDocumentProperty(
        "StimulationProtocolTimeCourseThickness", [](CGyroluxDoc& doc) { return AutomationValue::Int(doc.m_nTimeCourseThick); },
        [](CGyroluxDoc& doc, const AutomationValue& v) { doc.m_nTimeCourseThick = v.int32; });
    DmIntProperty("PositiveStatisticalValues", &CGyroluxDoc::m_bShowPositive);
    DmIntProperty("NegativeStatisticalValues", &CGyroluxDoc::m_bShowNegative);
    DmReadOnlyProperty("MatrixSizeX", [](CGyroluxDoc& doc) { return AutomationValue::Int(doc.m_nDimX); });
    DmReadOnlyProperty("MatrixSizeY", [](CGyroluxDoc& doc) { return AutomationValue::Int(doc.m_nDimY); });
    DmReadOnlyProperty("NrOfSlices", DmNrOfSlices);
    DmReadOnlyProperty("NrOfVolumes", DmNrOfVolumes);
    DmReadOnlyProperty("NrOfSkippedVolumes", DmNrOfSkippedVolumes);
}

// The document's own save to the file it was read from or last saved to.
HRESULT DmSave(CGyroluxDoc& doc, std::string& message)
{
    if (doc.m_strFMRPath.empty() || doc.GetPathName().empty()) {
        // A plain save would ask for a name (a new volume or slice stack has
        // none until it is saved under one): a script gets no prompt.
        message = "the document has no file name yet; call SaveAs with one. Nothing was written.";
        return E_FAIL;
    }
    if (!doc.DoSave(doc.m_strFMRPath)) {
        message = doc.m_strSaveRefusal.empty()
                      ? "the document could not be saved as \"" + doc.m_strFMRPath + "\"."
                      : doc.m_strSaveRefusal;
        return E_FAIL;
    }
    return S_OK;
}

// The save under a new name: the document's file becomes that name. (The
// document saves to its own file name, so setting only the path name before
// a plain save would write over the file it came from.)
HRESULT DmSaveAs(CGyroluxDoc& doc, const std::string& path, std::string& message)
{
    if (path.empty()) {
        message = "the file name is empty.";
        return E_INVALIDARG;
    }
    if (!doc.OnSaveDocument(path)) {
        message = doc.m_strSaveRefusal.empty() ? "the document could not be saved as \"" + path + "\"."
                                               : doc.m_strSaveRefusal;
        return E_FAIL;
    }
    doc.SetModifiedFlag(false);
    doc.SetPathName(path);
    return S_OK;
}

// Why a member of the surface window cannot run: the document has no
// surface window, or (needsMesh) the window holds no mesh. The member then
// fails with this reason instead of answering success for work not done.
constexpr const char* kDmNoMesh = "the surface window holds no mesh; load, create or reconstruct one first.";

// A surface operation: refused without the window (or, where it needs one,
// without a current mesh); a failure after the window's own message fails
// the call.
HRESULT DmSurfaceCall(CGyroluxDoc& doc, bool needsMesh, std::string& message,
                      const std::function<bool()>& operation)
{
    COpenGLView* view = SurfaceViewOf(doc);
    if (!view) {
        message = kNoSurfaceWindowReason;
        return E_FAIL;
    }
    if (needsMesh && !view->CurrentMesh()) {
        message = kDmNoMesh;
        return E_FAIL;
    }
    if (!operation()) {
        message = "did not succeed.";
        return E_FAIL;
    }
    return S_OK;
}

void DmBindDocumentMethods()
{
    DmBindMethod("Save", [](CGyroluxDoc& doc, const DmArgs&, AutomationValue&, std::string& message) {
        return DmSave(doc, message);
    });
    DmBindMethod("SaveAs", [](CGyroluxDoc& doc, const DmArgs& args, AutomationValue&, std::string& message) {
        return DmSaveAs(doc, args.at(0).text, message);
    });
    DmBindMethod("Close", [](CGyroluxDoc& doc, const DmArgs&, AutomationValue&, std::string&) {
        // Without asking to save; the document's object is detached with it.
        doc.OnCloseDocument();
        RepaintAutomationMainWindow();
        return S_OK;
    });
    DmBindMethod("ConvertFuncToAMR", [](CGyroluxDoc& doc, const DmArgs& args, AutomationValue&,
                                        std::string& message) {
        // The fixed options: 256 x 256, bilinear, no inversions, threshold 40.
        AMRRescaleOptions options;
        options.newWidth = options.newHeight = 256;
        options.bilinear = true;
        options.invert = options.invertBackground = false;
        options.threshold = 40.0;
        if (doc.ConvertFuncToAMR(args.at(0).text, options))
            return S_OK;
        message = "did not succeed.";
        return E_FAIL;
    });
    DmBindMethod("RefreshView", [](CGyroluxDoc& doc, const DmArgs&, AutomationValue&, std::string&) {
        doc.RefreshView();
        return S_OK;
    });
    DmBindMethod("SetCrossPosition", [](CGyroluxDoc& doc, const DmArgs& args, AutomationValue&, std::string&) {
        // Script x is the slice, y the column, z the row.
        doc.m_fCursorX = static_cast<float>(std::clamp(args.at(1).int32, 0, std::max(0, doc.m_nDimX - 1)));
        doc.m_fCursorY = static_cast<float>(std::clamp(args.at(2).int32, 0, std::max(0, doc.m_nDimY - 1)));
        doc.m_fCursorZ = static_cast<float>(std::clamp(args.at(0).int32, 0, std::max(0, doc.m_nDimZ - 1)));
        return S_OK;
    });
    DmBindMethod("GetVoxelIntensity", [](CGyroluxDoc& doc, const DmArgs& args, AutomationValue& result,
                                         std::string& message) {
        if (!doc.m_pVMRData) {
            message = "the document holds no anatomical volume.";
            return E_FAIL;
        }
        const int x = args.at(0).int32, y = args.at(1).int32, z = args.at(2).int32;
        message = VoxelOutsideVolume(doc, x, y, z);
        if (!message.empty())
            return E_INVALIDARG;
        const std::size_t index = (static_cast<std::size_t>(x) * doc.m_nDimY + static_cast<std::size_t>(z)) *
                                      static_cast<std::size_t>(doc.m_nDimX) + static_cast<std::size_t>(y);
        result = AutomationValue::Int(doc.m_pVMRData[index]);
        return S_OK;
    });
}

void DmBindToolsAndSurfaceMethods()
{
    DmBindMethod("SwitchToSurfaceModule", [](CGyroluxDoc& doc, const DmArgs&, AutomationValue&, std::string& message) {
        if (!DocSwitchToSurfaceModule(doc)) {
            const std::string reason = SurfaceWindowUnavailableReason();
            message = reason.empty() ? "no surface window could be opened." : reason;
            return E_FAIL;
        }
        return S_OK;
    });
    DmBindMethod("Show3DVolumeTools", [](CGyroluxDoc& doc, const DmArgs&, AutomationValue&, std::string&) {
        Show3DVolumeTools(doc);
        RepaintAutomationMainWindow();
        return S_OK;
    });
    DmBindMethod("Hide3DVolumeTools", [](CGyroluxDoc& doc, const DmArgs&, AutomationValue&, std::string&) {
        Hide3DVolumeTools(doc);
        RepaintAutomationMainWindow();
        return S_OK;
    });
    DmBindMethod("LoadMesh", [](CGyroluxDoc& doc, const DmArgs& args, AutomationValue&, std::string& message) {
        return DmSurfaceCall(doc, false, message, [&] { return DocLoadMesh(doc, args.at(0).text); });
    });
    DmBindMethod("AddMesh", [](CGyroluxDoc& doc, const DmArgs& args, AutomationValue&, std::string& message) {
        return DmSurfaceCall(doc, false, message, [&] { return DocAddMesh(doc, args.at(0).text); });
    });
    DmBindMethod("SaveMesh", [](CGyroluxDoc& doc, const DmArgs& args, AutomationValue&, std::string& message) {
        return DmSurfaceCall(doc, true, message, [&] { return DocSaveMesh(doc, args.at(0).text); });
    });
    DmBindMethod("LoadViewingSettings", [](CGyroluxDoc& doc, const DmArgs& args, AutomationValue&, std::string& message) {
        return DmSurfaceCall(doc, false, message,
                             [&] { return DocLoadViewingSettings(doc, args.at(0).text); });
    });
    // Nothing to repaint without the window: it does nothing there.
    DmBindMethod("RefreshSurfaceWindow", [](CGyroluxDoc& doc, const DmArgs&, AutomationValue&, std::string&) {
        DocRefreshSurfaceWindow(doc);
        return S_OK;
    });
    DmBindMethod("SetViewpointPosition", [](CGyroluxDoc& doc, const DmArgs& args, AutomationValue&, std::string& message) {
        return DmSurfaceCall(doc, false, message, [&] {
            DocSetViewpointPosition(doc, args.at(0).int32, args.at(1).int32, args.at(2).int32);
            return true;
        });
    });
    DmBindMethod("SetViewpointAngles", [](CGyroluxDoc& doc, const DmArgs& args, AutomationValue&, std::string& message) {
        return DmSurfaceCall(doc, false, message, [&] {
            DocSetViewpointAngles(doc, args.at(0).int32, args.at(1).int32, args.at(2).int32);
            return true;
        });
    });
    // A plane through the volume: its position a slice, column or row of it.
    const std::pair<const char*, int> slicing[] = {
        {"SliceMeshAxial", kPlaneTransversal}, {"SliceMeshCoronal", kPlaneCoronal}, {"SliceMeshSagittal", kPlaneSagittal}};
    for (const auto& [name, plane] : slicing)
        DmBindMethod(name, [plane = plane](CGyroluxDoc& doc, const DmArgs& args, AutomationValue&, std::string& message) {
            message = SlicePlaneOutsideVolume(doc, plane, args.at(0).int32);
            if (!message.empty())
                return E_INVALIDARG;
            return DmSurfaceCall(doc, true, message, [&] {
                DocSliceMesh(doc, plane, args.at(0).int32);
                return true;
            });
        });
    // No plane is shown without a window or a mesh: it does nothing there.
    DmBindMethod("MeshSlicesOff", [](CGyroluxDoc& doc, const DmArgs&, AutomationValue&, std::string&) {
        DocMeshSlicesOff(doc);
        return S_OK;
    });
    DmBindMethod("CreateSphereMesh", [](CGyroluxDoc& doc, const DmArgs&, AutomationValue&, std::string& message) {
        return DmSurfaceCall(doc, false, message, [&] { return DocCreateSphereMesh(doc); });
    });
    DmBindMethod("PrepareBoundaryReconstruction", [](CGyroluxDoc& doc, const DmArgs&, AutomationValue&,
                                                     std::string& message) {
        if (!PrepareSegmentationBoundary(doc, 100, 240, 3000000)) {
            message = "did not succeed.";
            return E_FAIL;
        }
        return S_OK;
    });
    // A failed bridge removal stops before the reload, save and renaming and
    // fails the call.
    DmBindMethod("RemoveBridges", [](CGyroluxDoc& doc, const DmArgs& args, AutomationValue&, std::string& message) {
        if (RemoveBridgesFromScript(doc, args.at(0).text, -1, -1, -1))
            return S_OK;
        message = "did not succeed.";
        return E_FAIL;
    });
    DmBindMethod("RemoveBridgesEx", [](CGyroluxDoc& doc, const DmArgs& args, AutomationValue&, std::string& message) {
        if (RemoveBridgesFromScript(doc, args.at(0).text, args.at(1).int32, args.at(2).int32, args.at(3).int32))
            return S_OK;
        message = "did not succeed.";
        return E_FAIL;
    });
    DmBindMethod("ReconstructBoundary", [](CGyroluxDoc& doc, const DmArgs&, AutomationValue&, std::string& message) {
        // Over its capacity the reconstruction stops with its message and
        // keeps the meshes: the script gets the failure.
        return DmSurfaceCall(doc, false, message,
                             [&] { return DocReconstructBoundary(doc, 400000); });
    });
    DmBindMethod("MorphMesh", [](CGyroluxDoc& doc, const DmArgs& args, AutomationValue&, std::string& message) {
        // A run that Escape ended fails the call and says so.
        std::string cutShort;
        const HRESULT hr = DmSurfaceCall(doc, true, message, [&] {
            return DocMorphMesh(doc, args.at(0).int32, args.at(1).int32, static_cast<float>(args.at(2).number),
                                static_cast<float>(args.at(3).number), args.at(4).int32, args.at(5).int32,
                                &cutShort);
        });
        if (Failed(hr) && !cutShort.empty())
            message = cutShort;
        return hr;
    });
    DmBindMethod("InflateMesh", [](CGyroluxDoc& doc, const DmArgs& args, AutomationValue&, std::string& message) {
        // The inflation needs its reference mesh: without it the call fails
        // and says so instead of answering success for a mesh left as it was.
        // A run that Escape ended fails the call and says so.
        bool ran = false;
        std::string cutShort;
        const HRESULT hr = DmSurfaceCall(doc, true, message, [&] {
            ran = true;
            return DocInflateMesh(doc, args.at(0).int32, args.at(1).int32, static_cast<float>(args.at(2).number),
                                  args.at(3).text, &cutShort);
        });
        if (Failed(hr) && ran)
            message = !cutShort.empty() ? cutShort
                                        : "the reference mesh \"" + args.at(3).text +
                                              "\" was not loaded; the mesh was not inflated.";
        return hr;
    });
}

} // namespace

void RegisterDocumentMembers()
{
    DmBindProperties();
    DmBindDocumentMethods();
    DmBindToolsAndSurfaceMethods();
    RegisterGlmDesignMembers();
    RegisterPreprocessingMembers();
    RegisterDocumentLayoutMembers();
    RegisterProjectCreationMembers();
}
