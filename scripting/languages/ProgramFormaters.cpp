#include "scripting/languages/ProgramFormaters.h"

#include "scripting/automation/MemberTable.h"

#include <stdexcept>
#include <string_view>

namespace {

// The editor's rows, in its order: the application's members a script calls
// (all but NewDocument) among the document's properties and methods.
constexpr const char* kProgramHintNames[] = {
    "OpenDocument", "Close", "Remove", "Exit", "PrepareDemoGSGStep", "Documents", "ActiveDocument", "PathName",
    "MapThreshold", "MapClusterSize", "PixelSizeOfInplaneX", "PixelSizeOfInplaneY", "SliceThickness", "GapThickness",
    "TR", "InterSliceTime", "TimeResolutionVerified", "VoxelResolutionVerified", "FileNameOfPreprocessdFMR",
    "StimulationProtocolResolution", "NrOfStimulationProtocolConditions", "StimulationProtocolExperimentName",
    "StimulationProtocolBackgroundColorR", "StimulationProtocolBackgroundColorG",
    "StimulationProtocolBackgroundColorB", "StimulationProtocolTextColorR", "StimulationProtocolTextColorG",
    "StimulationProtocolTextColorB", "StimulationProtocolTimeCourseColorR", "StimulationProtocolTimeCourseColorG",
    "StimulationProtocolTimeCourseColorB", "StimulationProtocolTimeCourseThickness", "PositiveStatisticalValues",
    "NegativeStatisticalValues", "TwoSetContributionMaps", "MatrixSizeX", "MatrixSizeY", "NrOfSlices", "NrOfVolumes",
    "NrOfSkippedVolumes", "SeparationOfSubjectPredictors", "SeparationOfStudyPredictors", "ZTransformationOfStudies",
    "Save", "SaveAs", "RefreshView", "SetCrossPosition", "Show3DVolumeTools", "Hide3DVolumeTools",
    "SwitchToSurfaceModule", "RefreshSurfaceWindow", "SetViewpointPosition", "SetViewpointAngles", "AddMesh",
    "LoadMesh", "SaveMesh", "SliceMeshAxial", "SliceMeshCoronal", "SliceMeshSagittal", "MeshSlicesOff",
    "LoadViewingSettings", "LoadGLM", "SaveGLM", "RunGLMFromProtocol", "ShowGLM", "SelectPredictorInSet1",
    "SelectPredictorInSet2", "SelectAllPredictors", "DeselectAllPredictors", "EnableTwoSetPredictorColours",
    "EnableTwoSetPredictorContrast", "CreateVTC", "SliceTimeCorrection", "SliceTimeCorrectionEx",
    "SpatialGaussianSmoothing", "SpatialGaussianSmoothingEx", "TemporalGaussianSmoothing",
    "TemporalGaussianSmoothingEx", "LinearTrendRemoval", "LinearTrendRemovalEx", "TemporalHighPassFilter",
    "TemporalHighPassFilterEx", "TemporalSmoothingFD2D", "TemporalSmoothingFD2DEx", "SpatialSmoothingFD2D",
    "SpatialSmoothingFD2DEx", "MotionCorrection3D", "MotionCorrection3DEx", "SpatialSmoothingFD3D",
    "TemporalSmoothingFD3D", "SpatialSmoothingFD3DEx", "TemporalSmoothingFD3DEx", "LinkVTC", "SetLayoutRowsCols",
    "SetZoomLevel", "GetTime", "GetCurrentFolder", "ScriptLaunchedByGY", "SetVoxelIntensity", "GetVoxelIntensity",
    "CreateProjectFMR", "CreateProjectMosaicFMR", "CreateProjectVMR", "CreateProjectAMR", "ConvertFuncToAMR",
    "LinkAMRFile", "LinkStimulationProtocol", "BeginRecordingSurfaceWindowMovie", "EndRecordingSurfaceWindowMovie",
    "NewMainWindowPosition", "NewMainWindowSize", "Sleep", "ShowTimeCourseOfVoxel", "ShowTimeCourseOfVoxelEx",
    "MoveTimeCoursePlot", "CloseTimeCoursePlot", "CloseAllTimeCoursePlots", "ShowEventRelatedAverage",
    "ShowEventRelatedAverageEx", "MoveEventRelatedAveragePlot", "CreateSphereMesh", "RemoveBridges",
    "RemoveBridgesEx", "PrepareBoundaryReconstruction", "ReconstructBoundary", "MorphMesh", "InflateMesh",
    "ReverseSliceOrder", "UninterleaveSliceOrder", "CreateProjectFMR2", "CreateProjectMosaicFMR2",
    "ClearStimulationProtocol", "AddCondition", "AddInterval", "SetConditionColor", "SaveStimulationProtocol",
    "ClearDesignMatrix", "AddPredictor", "SetPredictorValuesFromCondition", "SetPredictorValues",
    "ApplyHemodynamicResponseFunctionToPredictor", "LoadSingleStudyGLMDesignMatrix",
    "SaveSingleStudyGLMDesignMatrix", "ComputeSingleStudyGLM", "ClearContrast", "SetContrastValue",
    "ClearMultiStudyGLMDefinition", "AddStudyAndDesignMatrix", "ComputeMultiStudyGLM",
    "LoadMultiStudyGLMDefinitionFile", "SaveMultiStudyGLMDefinitionFile",
};

// The rows from here on show "()" when they take no parameters.
constexpr std::string_view kFirstRowWithEmptyParentheses = "ClearStimulationProtocol";

// Integer parameters whose call form names a narrower type than "long".
struct ProgramHintNarrowType {
    const char* member;
    std::size_t parameter; // 0-based
    const char* word;
};
constexpr ProgramHintNarrowType kProgramHintTypeWords[] = {
    {"SetVoxelIntensity", 3, "byte"},
    {"ShowTimeCourseOfVoxelEx", 4, "bool"},
    {"ShowTimeCourseOfVoxelEx", 9, "bool"},
    {"ShowTimeCourseOfVoxelEx", 10, "bool"},
    {"RemoveBridgesEx", 1, "int"},
    {"RemoveBridgesEx", 2, "int"},
    {"RemoveBridgesEx", 3, "int"},
    {"SetContrastValue", 1, "int"},
};

std::string ProgramHintTypeWord(const AutomationMember& m, std::size_t index)
{
    for (const ProgramHintNarrowType& w : kProgramHintTypeWords)
        if (m.name == w.member && index == w.parameter)
            return w.word;
    switch (m.params[index].type) {
    case ValueType::Float: return "float";
    case ValueType::String: return "String";
    default: break;
    }
    return "long";
}

// The member a row names: a document property or method, else an
// application member.
const AutomationMember& ProgramHintMember(const char* name, bool& property)
{
    const auto doc = AutomationInterface::Document;
    property = false;
    if (const AutomationMember* m = FindAutomationMember(doc, name, MemberKind::PropertyGet)) {
        property = true;
        return *m;
    }
    if (const AutomationMember* m = FindAutomationMember(doc, name, MemberKind::Method))
        return *m;
    const auto app = AutomationInterface::Application;
    if (const AutomationMember* m = FindAutomationMember(app, name, MemberKind::PropertyGet))
        return *m;
    if (const AutomationMember* m = FindAutomationMember(app, name, MemberKind::Method))
        return *m;
    throw std::logic_error(std::string("no automation member ") + name);
}

std::vector<ProgramMemberHint> MakeProgramMemberHints()
{
    std::vector<ProgramMemberHint> rows;
    bool emptyParentheses = false;
    for (const char* name : kProgramHintNames) {
        emptyParentheses = emptyParentheses || name == kFirstRowWithEmptyParentheses;
        bool property = false;
        const AutomationMember& m = ProgramHintMember(name, property);
        // Properties and the document collection are attributes; the
        // application's parameterless members with a value are functions.
        std::string kind = "Procedure";
        if (property || m.name == "Documents")
            kind = "Attribute";
        else if (m.iface == AutomationInterface::Application && m.params.empty() && m.result != ValueType::Void)
            kind = "Function";
        std::string signature = kind + " " + m.name;
        if (kind == "Procedure" && (!m.params.empty() || emptyParentheses)) {
            signature += "(";
            for (std::size_t i = 0; i < m.params.size(); ++i)
                signature += (i ? " " : "") + ProgramHintTypeWord(m, i);
            signature += ")";
        }
        rows.push_back({m.name, signature});
    }
    return rows;
}

} // namespace

const std::vector<ProgramMemberHint>& ProgramMemberHints()
{
    static const std::vector<ProgramMemberHint> rows = MakeProgramMemberHints();
    return rows;
}

CCFormaterVBS::CCFormaterVBS()
{
    for (const ProgramMemberHint& row : ProgramMemberHints()) {
        std::u16string upper = FormaterUtf16(row.name);
        for (char16_t& c : upper)
            c = FormaterUpper(c);
        AddKeyword(upper, kFormatFunction);
        AddFunction(FormaterUtf16(row.name), FormaterUtf16(row.signature));
    }
}

bool CCFormaterVBS::TokenHook(const char16_t*, int, std::uint16_t*, bool, int&, int&, std::uint16_t&, int&)
{
    return false;
}

std::uint16_t CCFormaterVBS::ScanNumber(const char16_t* text, int count, int& start, int& position)
{
    return CHHVBScriptFormater::ScanNumber(text, count, start, position);
}

CCFormaterJS::CCFormaterJS()
{
    for (const ProgramMemberHint& row : ProgramMemberHints()) {
        const std::u16string name = FormaterUtf16(row.name);
        AddKeyword(name, kFormatFunction);
        AddFunction(name, FormaterUtf16(row.signature));
    }
}

bool CCFormaterJS::TokenHook(const char16_t*, int, std::uint16_t*, bool, int&, int&, std::uint16_t&, int&)
{
    return false;
}

std::uint16_t CCFormaterJS::ScanNumber(const char16_t* text, int count, int& start, int& position)
{
    return CHHJScriptFormater::ScanNumber(text, count, start, position);
}
