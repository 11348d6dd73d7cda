/*
 * Connects the document's preprocessing members to the functions that do the work. A script call
 * arrives as a document and an argument vector; a small lambda picks the arguments by position and
 * passes them to one Doc function. Nearly all members go through PmBind, which turns the returned
 * bool into S_OK or E_FAIL, builds the failure message and restores the document's output names.
 * SetVoxelIntensity and the file name property are bound directly, with rules of their own.
 * RegisterPreprocessingMembers ties the groups together and has to run before a script can reach
 * these bodies.
 */
#include "scripting/automation/PreprocessingMembers.h"

#include "document/GyroluxDoc.h"
#include "preprocessing/PreprocessingGlobals.h"
#include "preprocessing/pipeline/DocumentPreprocessingMethods.h"
#include "scripting/automation/AutomationObjects.h"
#include "scripting/automation/MemberCoordinates.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using PmArgs = std::vector<AutomationValue>;

// Binds a member whose body runs one method: a failure (shown by the method)
// fails the call, with the reason of the step that refused when one did, and
// leaves FileNameOfPreprocessdFMR naming what it named before (no project was
// written under the new name); success refreshes the main window when
// `refresh`.
void PmBind(const char* name, bool refresh, std::function<bool(CGyroluxDoc&, const PmArgs&)> method)
{
    BindDocumentMember(name,
                       [refresh, method](CGyroluxDoc& doc, const PmArgs& args, AutomationValue&,
                                                 std::string& message) {
                           // The step status is kept outside the call, so it is cleared first.
                           // Otherwise a method that fails before it records a step would be
                           // reported with the reason of an earlier call.
                           gy::SetLastStepStatus(gy::StepStatus{});  // no step of this call yet
                           // Both names are copied before the method runs, because it may set them
                           // on its way to a failure. If the file was "a.fmr" and a run fails
                           // after setting "b.fmr", the property reads "a.fmr" again.
                           const std::string keptFile = doc.m_strPreprocessedFMRFile;
                           const std::string keptPrefix = doc.m_strNewPrefix;
                           if (!method(doc, args)) {
                               doc.m_strPreprocessedFMRFile = keptFile;
                               doc.m_strNewPrefix = keptPrefix;
                               message = "did not succeed.";
                               const gy::StepStatus status = gy::LastStepStatus();
                               // A method can return false without a failed step on record; the
                               // general sentence then stands alone. With the reason "The disk is
                               // full." the script reads "did not succeed. The disk is full."
                               if (!status.Done() && !status.reason.empty())
                                   message += " " + status.reason;
                               return E_FAIL;
                           }
                           if (refresh)
                               RepaintAutomationMainWindow();
                           return S_OK;
                       });
}

// Reads the floating-point field of an argument, where whole-number arguments are read from int32.
// The checked at() throws std::out_of_range for a missing argument instead of reading past the
// vector.
float PmFloat(const PmArgs& args, std::size_t i)
{
    return static_cast<float>(args.at(i).number);
}

// The run methods that take the two names last, in short and long form.
void PmBindRunMethods()
{
    // The short form takes both times from the document and casts them to int, which cuts the
    // fraction: 62.5 is passed as 62. The script supplies one value, and both names are passed
    // empty.
    PmBind("SliceTimeCorrection", true, [](CGyroluxDoc& doc, const PmArgs& a) {
        return DocSliceTimeCorrection(doc, static_cast<int>(doc.m_fTR), static_cast<int>(doc.m_fInterSliceTime),
                                      a.at(0).int32, 1, {}, {});
    });
    // Here the two times come from the script as whole numbers, so the document's own m_fTR and
    // m_fInterSliceTime are not consulted.
    PmBind("SliceTimeCorrectionEx", true, [](CGyroluxDoc& doc, const PmArgs& a) {
        return DocSliceTimeCorrection(doc, a.at(0).int32, a.at(1).int32, a.at(2).int32, a.at(3).int32, a.at(4).text,
                                      a.at(5).text);
    });
    PmBind("TemporalSmoothingFD2D", true, [](CGyroluxDoc& doc, const PmArgs& a) {
        return DocTemporalSmoothingFD2D(doc, a.at(0).int32, a.at(1).int32, {}, {});
    });
    PmBind("TemporalSmoothingFD2DEx", true, [](CGyroluxDoc& doc, const PmArgs& a) {
        return DocTemporalSmoothingFD2D(doc, a.at(0).int32, a.at(1).int32, a.at(2).text, a.at(3).text);
    });
    PmBind("SpatialSmoothingFD2D", true, [](CGyroluxDoc& doc, const PmArgs& a) {
        return DocSpatialSmoothingFD2D(doc, a.at(0).int32, a.at(1).int32, {}, {});
    });
    PmBind("SpatialSmoothingFD2DEx", true, [](CGyroluxDoc& doc, const PmArgs& a) {
        return DocSpatialSmoothingFD2D(doc, a.at(0).int32, a.at(1).int32, a.at(2).text, a.at(3).text);
    });
    // The width is a float and its unit a text. The 1, 1 stand in the places that the Ex form
    // fills from arguments 2 and 3, so a change to either form has to keep the positions aligned.
    PmBind("SpatialGaussianSmoothing", true, [](CGyroluxDoc& doc, const PmArgs& a) {
        return DocSpatialGaussianSmoothing(doc, PmFloat(a, 0), a.at(1).text, 1, 1, {}, {});
    });
    PmBind("SpatialGaussianSmoothingEx", true, [](CGyroluxDoc& doc, const PmArgs& a) {
        return DocSpatialGaussianSmoothing(doc, PmFloat(a, 0), a.at(1).text, a.at(2).int32, a.at(3).int32, a.at(4).text,
                                           a.at(5).text);
    });
    // Takes one fixed 1 where the spatial form takes two, so the names of its Ex form sit at
    // positions 3 and 4, not 4 and 5.
    PmBind("TemporalGaussianSmoothing", true, [](CGyroluxDoc& doc, const PmArgs& a) {
        return DocTemporalGaussianSmoothing(doc, PmFloat(a, 0), a.at(1).text, 1, {}, {});
    });
    PmBind("TemporalGaussianSmoothingEx", true, [](CGyroluxDoc& doc, const PmArgs& a) {
        return DocTemporalGaussianSmoothing(doc, PmFloat(a, 0), a.at(1).text, a.at(2).int32, a.at(3).text, a.at(4).text);
    });
    PmBind("LinearTrendRemoval", true,
           [](CGyroluxDoc& doc, const PmArgs&) { return DocLinearTrendRemoval(doc, {}, {}); });
    PmBind("LinearTrendRemovalEx", true,
           [](CGyroluxDoc& doc, const PmArgs& a) { return DocLinearTrendRemoval(doc, a.at(0).text, a.at(1).text); });
    // Both forms pass the same two filter arguments; they differ just in the names, which are
    // empty here.
    PmBind("TemporalHighPassFilter", true, [](CGyroluxDoc& doc, const PmArgs& a) {
        return DocTemporalHighPassFilter(doc, PmFloat(a, 0), a.at(1).text, {}, {});
    });
    PmBind("TemporalHighPassFilterEx", true, [](CGyroluxDoc& doc, const PmArgs& a) {
        return DocTemporalHighPassFilter(doc, PmFloat(a, 0), a.at(1).text, a.at(2).text, a.at(3).text);
    });
}

// Motion correction: the run of an FMR document, the VTC of any other
// (a VTC method that does nothing outside anatomical documents).
bool PmMotionCorrection(CGyroluxDoc& doc, const std::string& first, const std::string& second, int sinc, int reduced,
                        int iterations, int movies, int extendedLog)
{
    // The choice is made at call time from the document's kind, so one script name serves both
    // cases, and the argument list must suit both functions.
    if (doc.IsFMR())
        return DocMotionCorrection3D(doc, first, second, sinc, reduced, iterations, movies, extendedLog);
    return DocMotionCorrection3DVTC(doc, first, second, sinc, reduced, iterations, movies, extendedLog);
}

// Despite the name, this group also holds the motion correction that serves FMR documents, and
// SetVoxelIntensity.
void PmBindVtcMethods()
{
    // The fixed values follow the parameters of PmMotionCorrection: sinc 0, reduced 1, 100
    // iterations, movies 1 and extendedLog 0.
    PmBind("MotionCorrection3D", true,
           [](CGyroluxDoc& doc, const PmArgs&) { return PmMotionCorrection(doc, {}, {}, 0, 1, 100, 1, 0); });
    PmBind("MotionCorrection3DEx", true, [](CGyroluxDoc& doc, const PmArgs& a) {
        return PmMotionCorrection(doc, a.at(0).text, a.at(1).text, a.at(2).int32, a.at(3).int32, a.at(4).int32,
                                  a.at(5).int32, a.at(6).int32);
    });
    // The spatial form does not refresh, the temporal one does.
    PmBind("SpatialSmoothingFD3D", false, [](CGyroluxDoc& doc, const PmArgs& a) {
        return DocSpatialSmoothingFD3D(doc, a.at(0).int32, a.at(1).int32, {}, {});
    });
    PmBind("SpatialSmoothingFD3DEx", false, [](CGyroluxDoc& doc, const PmArgs& a) {
        return DocSpatialSmoothingFD3D(doc, a.at(0).int32, a.at(1).int32, a.at(2).text, a.at(3).text);
    });
    PmBind("TemporalSmoothingFD3D", true, [](CGyroluxDoc& doc, const PmArgs& a) {
        return DocTemporalSmoothingFD3D(doc, a.at(0).int32, a.at(1).int32, {}, {});
    });
    PmBind("TemporalSmoothingFD3DEx", true, [](CGyroluxDoc& doc, const PmArgs& a) {
        return DocTemporalSmoothingFD3D(doc, a.at(0).int32, a.at(1).int32, a.at(2).text, a.at(3).text);
    });
    PmBind("CreateVTC", true, [](CGyroluxDoc& doc, const PmArgs& a) {
        return DocCreateVTC(doc, a.at(0).text, a.at(1).text, a.at(2).text, a.at(3).text, a.at(4).text);
    });
    // Bound without a refresh, so a successful link does not repaint the main window from here.
    PmBind("LinkVTC", false,
           [](CGyroluxDoc& doc, const PmArgs& a) { return DocLinkVTC(doc, a.at(0).text, a.at(1).int32); });
    // A voxel outside the volume is refused with the range, as
    // GetVoxelIntensity refuses it, instead of writing a voxel of the border.
    BindDocumentMember("SetVoxelIntensity", [](CGyroluxDoc& doc, const PmArgs& a, AutomationValue&,
                                               std::string& message) {
        // The range is checked just for a VMR document that has its data, since there is no volume
        // to measure against otherwise. An empty message means the voxel is inside; any text
        // becomes the error the script sees.
        if (doc.IsVMR() && doc.m_pVMRData) {
            message = VoxelOutsideVolume(doc, a.at(0).int32, a.at(1).int32, a.at(2).int32);
            if (!message.empty())
                return E_INVALIDARG;
        }
        // The first three arguments are the coordinates already checked, the fourth is the value
        // to write. The call reports S_OK whatever the document's kind, and no refresh follows.
        DocSetVoxelIntensity(doc, a.at(0).int32, a.at(1).int32, a.at(2).int32, a.at(3).int32);
        return S_OK;
    });
}

void PmBindProperty()
{
    // Reads and writes the same field that PmBind saves and restores. A name set by a script
    // therefore survives a later run that fails, while a successful run may replace it. The setter
    // stores the text as given.
    BindDocumentProperty(
        "FileNameOfPreprocessdFMR",
        [](CGyroluxDoc& doc) { return AutomationValue::String(doc.m_strPreprocessedFMRFile); },
        [](CGyroluxDoc& doc, const AutomationValue& v) { doc.m_strPreprocessedFMRFile = v.text; });
}

} // namespace

void RegisterPreprocessingMembers()
{
    // The three groups bind different names, so none replaces a binding of another and their order
    // is free.
    PmBindRunMethods();
    PmBindVtcMethods();
    PmBindProperty();
}
