/*
 * Connects the document's script members for layout, linked files, surface movies and time course
 * plots to the routines that do the work. Each binding is a small lambda that unpacks the argument
 * vector by position, calls one routine and turns its outcome into a result code and a message.
 * The lambdas keep no state between calls; the document comes in with each one. Members whose
 * routine reports no outcome share one wrapper that repaints and returns S_OK, while the others
 * choose their own failure code and decide when to repaint.
 */
#include "scripting/automation/DocumentLayoutMembers.h"

#include "document/GyroluxDoc.h"
#include "scripting/automation/AutomationObjects.h"
#include "scripting/automation/DocumentMembers.h"
#include "scripting/automation/MemberCoordinates.h"
#include "surface/movies/MovieCommands.h"
#include "surface/window/OpenGLView.h"
#include "view2d/display/DocumentLayoutMethods.h"
#include "view2d/timecourses/DocumentTimeCourseMethods.h"


#include <functional>
#include <string>
#include <vector>

namespace {

using DlmArgs = std::vector<AutomationValue>;

// A method that repaints the main window after its routine and never fails.
void DlmBindRefreshing(const char* name, std::function<void(CGyroluxDoc&, const DlmArgs&)> routine)
{
    // The routine is moved into the lambda because the binding table keeps the lambda long after
    // this function has returned.
    BindDocumentMember(name, [routine = std::move(routine)](CGyroluxDoc& doc, const DlmArgs& args, AutomationValue&,
                                                 std::string&) {
        routine(doc, args);
        RepaintAutomationMainWindow();
        return S_OK;
    });
}

// The window geometry of the arguments from index first on.
TimeCourseWindowGeometry DlmGeometry(const DlmArgs& args, std::size_t first)
{
    // Reads four consecutive arguments, so first = 5 takes indexes 5 to 8. A list that is too
    // short makes at() throw std::out_of_range.
    return {args.at(first).int32, args.at(first + 1).int32, args.at(first + 2).int32, args.at(first + 3).int32};
}

// The voxel of the first three arguments lies in the volume (the member
// table lets only a volume with a linked VTC call these members); else why
// not.
HRESULT DlmTimeCourseVoxel(const CGyroluxDoc& doc, const DlmArgs& args, std::string& message)
{
    // An empty text means the voxel is inside. The message is overwritten either way, so a
    // successful check leaves it empty.
    message = VoxelOutsideVolume(doc, args.at(0).int32, args.at(1).int32, args.at(2).int32);
    return message.empty() ? S_OK : E_INVALIDARG;
}

// Sets the message and yields the code in one expression, so a binding can use it as the failure
// branch of a conditional; on success it is not evaluated and the message stays as it was.
HRESULT DlmFailed(const std::string& what, std::string& message)
{
    message = what;
    return E_FAIL;
}

void DlmBindLayoutAndLinks()
{
    BindDocumentMember("SetLayoutRowsCols", [](CGyroluxDoc& doc, const DlmArgs& args, AutomationValue&,
                                            std::string& message) {
        // The routine answers with the reason for a refusal, or an empty text when the layout was
        // set. A refusal returns before the repaint and counts as a bad argument, not as a general
        // failure.
        const std::string refused = DocSetLayoutRowsCols(doc, args.at(0).int32, args.at(1).int32);
        if (!refused.empty()) {
            message = refused;
            return E_INVALIDARG;
        }
        RepaintAutomationMainWindow();
        return S_OK;
    });
    DlmBindRefreshing("SetZoomLevel",
                      [](CGyroluxDoc& doc, const DlmArgs& args) { DocSetZoomLevel(doc, args.at(0).int32); });
    BindDocumentMember("LinkAMRFile", [](CGyroluxDoc& doc, const DlmArgs& args, AutomationValue&, std::string& message) {
        const std::string& file = args.at(0).text;
        // The outcome is held in a variable so that the repaint runs whether or not the link
        // succeeded.
        const bool linked = DocLinkAMRFile(doc, file);
        RepaintAutomationMainWindow();
        return linked ? S_OK : DlmFailed("the slice stack \"" + file + "\" was not linked.", message);
    });
    BindDocumentMember("LinkStimulationProtocol", [](CGyroluxDoc& doc, const DlmArgs& args, AutomationValue&,
                                          std::string& message) {
        const std::string& file = args.at(0).text;
        if (DocLinkStimulationProtocol(doc, file))
            return S_OK;
        return DlmFailed("the protocol \"" + file + "\" was not linked.", message);
    });
}

void DlmBindMovie()
{
    BindDocumentMember("BeginRecordingSurfaceWindowMovie", [](CGyroluxDoc& doc, const DlmArgs& args, AutomationValue&,
                                                   std::string& message) {
        const std::string& file = args.at(0).text;
        if (BeginRecordingSurfaceWindowMovie(doc, file))
            return S_OK;
        // The window is looked for only after recording has failed, to choose the message: a
        // missing surface window gets its own reason, any other failure names the file.
        if (!SurfaceViewOf(doc))
            return DlmFailed(kNoSurfaceWindowReason, message);
        return DlmFailed("no movie is being recorded into \"" + file + "\".", message);
    });
    // No movie is recorded without the window: it does nothing there.
    BindDocumentMember("EndRecordingSurfaceWindowMovie", [](CGyroluxDoc& doc, const DlmArgs&, AutomationValue&,
                                                 std::string& message) {
        if (EndRecordingSurfaceWindowMovie(doc))
            return S_OK;
        return DlmFailed("the movie could not be written.", message);
    });
}

void DlmBindTimeCourseWindows()
{
    // The course of a voxel outside the volume is refused with the range,
    // not shown for a voxel of the border; without a VTC the call fails.
    BindDocumentMember("ShowTimeCourseOfVoxel", [](CGyroluxDoc& doc, const DlmArgs& args, AutomationValue&,
                                                   std::string& message) {
        // Failed() tests for a negative code, which E_INVALIDARG is. The message is already filled
        // in by then, and returning here keeps the plot routine from running with a voxel outside
        // the volume.
        if (const HRESULT hr = DlmTimeCourseVoxel(doc, args, message); Failed(hr))
            return hr;
        // The short form passes no geometry and false for the three switches that the Ex form
        // reads from its arguments.
        DocShowTimeCourseOfVoxel(doc, args.at(0).int32, args.at(1).int32, args.at(2).int32, args.at(3).text, false,
                                 nullptr, false, false);
        RepaintAutomationMainWindow();
        return S_OK;
    });
    BindDocumentMember("ShowTimeCourseOfVoxelEx", [](CGyroluxDoc& doc, const DlmArgs& args, AutomationValue&,
                                                     std::string& message) {
        if (const HRESULT hr = DlmTimeCourseVoxel(doc, args, message); Failed(hr))
            return hr;
        // Argument layout: 0 to 2 the voxel, 3 a text, 4 a switch, 5 to 8 the geometry, 9 and 10
        // two more switches. Any nonzero number turns a switch on. The geometry is a local passed
        // by address, so the pointer is good only during the call.
        const TimeCourseWindowGeometry g = DlmGeometry(args, 5);
        DocShowTimeCourseOfVoxel(doc, args.at(0).int32, args.at(1).int32, args.at(2).int32, args.at(3).text,
                                 args.at(4).int32 != 0, &g, args.at(9).int32 != 0, args.at(10).int32 != 0);
        RepaintAutomationMainWindow();
        return S_OK;
    });
    DlmBindRefreshing("MoveTimeCoursePlot", [](CGyroluxDoc& doc, const DlmArgs& args) {
        // The text in argument 0 says which plot is meant, which moves the geometry to indexes 1
        // to 4.
        DocMoveTimeCoursePlot(doc, args.at(0).text, DlmGeometry(args, 1));
    });
    DlmBindRefreshing("CloseTimeCoursePlot",
                      [](CGyroluxDoc& doc, const DlmArgs& args) { DocCloseTimeCoursePlot(doc, args.at(0).text); });
    DlmBindRefreshing("CloseAllTimeCoursePlots", [](CGyroluxDoc& doc, const DlmArgs&) { DocCloseAllTimeCoursePlots(doc); });
    BindDocumentMember("ShowEventRelatedAverage", [](CGyroluxDoc& doc, const DlmArgs& args, AutomationValue&,
                                          std::string& message) {
        // The window is repainted after a refusal too, and the message then quotes the second
        // argument, the definition.
        const bool shown = DocShowEventRelatedAverage(doc, args.at(0).text, args.at(1).text, nullptr);
        RepaintAutomationMainWindow();
        return shown ? S_OK
                     : DlmFailed("the definition \"" + args.at(1).text + "\" was refused.", message);
    });
    BindDocumentMember("ShowEventRelatedAverageEx", [](CGyroluxDoc& doc, const DlmArgs& args, AutomationValue&,
                                            std::string& message) {
        // Two texts come first here, so the geometry takes indexes 2 to 5.
        const TimeCourseWindowGeometry g = DlmGeometry(args, 2);
        const bool shown = DocShowEventRelatedAverage(doc, args.at(0).text, args.at(1).text, &g);
        RepaintAutomationMainWindow();
        return shown ? S_OK
                     : DlmFailed("the definition \"" + args.at(1).text + "\" was refused.", message);
    });
    DlmBindRefreshing("MoveEventRelatedAveragePlot", [](CGyroluxDoc& doc, const DlmArgs& args) {
        DocMoveEventRelatedAveragePlot(doc, args.at(0).text, DlmGeometry(args, 1));
    });
}

}  // namespace

// Has to run before scripts use these members, since a row without a body answers E_NOTIMPL. The
// three groups bind different names, so their order does not matter, and running it again merely
// replaces the same bodies. Each name must match a method row of the member table, because a name
// the table lacks binds nothing.
void RegisterDocumentLayoutMembers()
{
    DlmBindLayoutAndLinks();
    DlmBindMovie();
    DlmBindTimeCourseWindows();
}
