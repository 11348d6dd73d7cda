/*
 * Builds the member rows of the three automation interfaces once and answers lookups and bus
 * descriptions from them. The first call of AutomationMembers fills one constant table per
 * interface; both FindAutomationMember overloads scan these tables and hand out pointers into
 * them, and BusInterfaceXml walks the same rows to write the introspection. Document identifiers
 * are counted from row positions, so the order of kDocumentProperties and of the method rows is
 * part of the interface. The remaining functions turn rows and serials into text, or a path back
 * into a serial.
 */
#include "scripting/automation/MemberTable.h"

#include "app/core/Registration.h"
#include "platform/AsciiCase.h"

#include <charconv>
#include <initializer_list>

namespace {

// Fills in what the application's methods have in common. A call without the last two arguments
// describes a method with no result, which then gets no out argument in the bus description.
// documentKinds keeps its default, as it has a meaning for IDocument rows only.
AutomationMember MemberAppMethod(int dispid, const char* name, std::vector<MemberParam> params,
                                 ValueType result = ValueType::Void, const char* resultName = "")
{
    return {AutomationInterface::Application, dispid, name, MemberKind::Method, std::move(params), result, resultName};
}

// IApplication: the slots in their order; the identifier is the position.
std::vector<AutomationMember> MakeApplicationMembers()
{
    using T = ValueType;
    // Parameter order is the order of the arguments in a call and in the introspection, so these
    // lists can't be rearranged freely. This one serves both CreateProjectVMR and
    // CreateProjectAMR; a change here alters both members.
    const std::vector<MemberParam> createVMR = {{T::String, "FileType"}, {T::String, "FirstFile"},
                                                {T::Int32, "NrOfSlices"}, {T::Int32, "SwapBytes"},
                                                {T::Int32, "x_res"},      {T::Int32, "y_res"},
                                                {T::Int32, "byte_per_pixel"}};
    const std::vector<MemberParam> createFMR = {
        {T::String, "FileType"}, {T::String, "FirstFile"}, {T::Int32, "NrOfVolumes"},   {T::Int32, "NrOfSlices"},
        {T::String, "STCPrefix"}, {T::Int32, "SwapBytes"}, {T::Int32, "x_res"},         {T::Int32, "y_res"},
        {T::Int32, "byte_per_pixel"}, {T::String, "TargetFolder"}};
    // Differs from createFMR by SkipNVolumes and CreatePseudoAMR, which sit directly after
    // NrOfVolumes. From the fourth argument on the positions therefore shift by two, and the two
    // lists can't stand in for each other.
    const std::vector<MemberParam> createFMR2 = {
        {T::String, "FileType"},       {T::String, "FirstFile"},   {T::Int32, "NrOfVolumes"},
        {T::Int32, "SkipNVolumes"},    {T::Int32, "CreatePseudoAMR"}, {T::Int32, "NrOfSlices"},
        {T::String, "STCPrefix"},      {T::Int32, "SwapBytes"},    {T::Int32, "x_res"},
        {T::Int32, "y_res"},           {T::Int32, "byte_per_pixel"}, {T::String, "TargetFolder"}};
    // The mosaic lists start as copies and get their extra parameters at the end, so a parameter
    // added to the base list also appears in the mosaic member, ahead of the extra ones. Here 10
    // parameters become 12.
    std::vector<MemberParam> mosaicFMR = createFMR;
    mosaicFMR.push_back({T::Int32, "bf_x_res"});
    mosaicFMR.push_back({T::Int32, "bf_y_res"});
    std::vector<MemberParam> mosaicFMR2 = createFMR2;
    // n_vols_in_ima goes in before the two resolutions, so these are the last two arguments in
    // both mosaic members. The list grows from 12 parameters to 15.
    mosaicFMR2.push_back({T::Int32, "n_vols_in_ima"});
    mosaicFMR2.push_back({T::Int32, "bf_x_res"});
    mosaicFMR2.push_back({T::Int32, "bf_y_res"});

    std::vector<AutomationMember> m;
    // The two properties are written out in full because MemberAppMethod makes method rows only.
    // Neither has a put row, so BusInterfaceXml gives both read access.
    m.push_back({AutomationInterface::Application, 1, "Documents", MemberKind::PropertyGet, {}, T::Object,
                 "ppDocuments"});
    m.push_back({AutomationInterface::Application, 2, "ActiveDocument", MemberKind::PropertyGet, {}, T::Object,
                 "ppDocument"});
    // Identifiers are literals here, unlike in MakeDocumentMembers. A row put in the middle has to
    // come with renumbering by hand to keep identifier and position equal.
    m.push_back(MemberAppMethod(3, "NewDocument", {}, T::Object, "ppDocument"));
    m.push_back(MemberAppMethod(4, "OpenDocument", {{T::String, "path"}}, T::Object, "ppDocument"));
    m.push_back(MemberAppMethod(5, "CreateProjectVMR", createVMR, T::Object, "ppDocument"));
    m.push_back(MemberAppMethod(6, "CreateProjectAMR", createVMR, T::Object, "ppDocument"));
    m.push_back(MemberAppMethod(7, "CreateProjectFMR", createFMR, T::Object, "ppDocument"));
    m.push_back(MemberAppMethod(8, "CreateProjectFMR2", createFMR2, T::Object, "ppDocument"));
    m.push_back(MemberAppMethod(9, "CreateProjectMosaicFMR", mosaicFMR, T::Object, "ppDocument"));
    m.push_back(MemberAppMethod(10, "CreateProjectMosaicFMR2", mosaicFMR2, T::Object, "ppDocument"));
    m.push_back(MemberAppMethod(11, "GetTime", {}, T::Int32, "pTimeInMS"));
    m.push_back(MemberAppMethod(12, "Exit", {}));
    m.push_back(MemberAppMethod(13, "GetCurrentFolder", {}, T::String, "pbstrFolder"));
    m.push_back(MemberAppMethod(14, "ScriptLaunchedByGY", {}, T::Int32, "pScriptLaunchedByGY"));
    m.push_back(MemberAppMethod(15, "NewMainWindowPosition", {{T::Int32, "x"}, {T::Int32, "y"}}));
    m.push_back(MemberAppMethod(16, "NewMainWindowSize", {{T::Int32, "width"}, {T::Int32, "height"}}));
    m.push_back(MemberAppMethod(17, "Sleep", {{T::Int32, "msecs"}}));
    m.push_back(MemberAppMethod(18, "PrepareDemoGSGStep", {{T::Int32, "step"}}));
    return m;
}

// Two identifiers are the reserved dispatch values, -4 for the enumerator and 0 for the default
// member, so position and identifier don't match in this table. Item is a method because it takes
// an index; BusInterfaceXml describes it with one in argument of type "i" and one out argument of
// type "o".
std::vector<AutomationMember> MakeCollectionMembers()
{
    using T = ValueType;
    const auto c = AutomationInterface::Collection;
    return {
        {c, 1, "Count", MemberKind::PropertyGet, {}, T::Int32, "pCount"},
        {c, DISPID_NEWENUM, "_NewEnum", MemberKind::PropertyGet, {}, T::Enumerator, "ppEnum"},
        {c, DISPID_VALUE, "Item", MemberKind::Method, {{T::Int32, "nIndex"}}, T::Variant, "pItem"},
    };
}

// IDocument: the properties (each a get and a put sharing its identifier),
// then the methods, in the order of the interface's slots. The bodies are
// bound where the document's members are registered.
struct DocumentPropertyRow {
    const char* name;
    ValueType type;
};

// The position of a row fixes its identifier: PathName is 1, MapThreshold 2, and
// ZTransformationOfStudies, the last of 36 rows, is 36. A row inserted or removed here moves the
// properties after it and also every document method, since the methods continue the same count.
// Each row yields a put as well as a get, so the whole list is described as readwrite.
const DocumentPropertyRow kDocumentProperties[] = {
    {"PathName", ValueType::String},
    {"MapThreshold", ValueType::Float},
    {"MapClusterSize", ValueType::Int32},
    {"PixelSizeOfInplaneX", ValueType::Float},
    {"PixelSizeOfInplaneY", ValueType::Float},
    {"SliceThickness", ValueType::Float},
    {"GapThickness", ValueType::Float},
    {"TR", ValueType::Int32},
    {"InterSliceTime", ValueType::Int32},
    {"TimeResolutionVerified", ValueType::Int32},
    {"VoxelResolutionVerified", ValueType::Int32},
    {"FileNameOfPreprocessdFMR", ValueType::String},
    {"StimulationProtocolResolution", ValueType::Int32},
    {"NrOfStimulationProtocolConditions", ValueType::Int32},
    {"StimulationProtocolExperimentName", ValueType::String},
    {"StimulationProtocolBackgroundColorR", ValueType::Int32},
    {"StimulationProtocolBackgroundColorG", ValueType::Int32},
    {"StimulationProtocolBackgroundColorB", ValueType::Int32},
    {"StimulationProtocolTextColorR", ValueType::Int32},
    {"StimulationProtocolTextColorG", ValueType::Int32},
    {"StimulationProtocolTextColorB", ValueType::Int32},
    {"StimulationProtocolTimeCourseColorR", ValueType::Int32},
    {"StimulationProtocolTimeCourseColorG", ValueType::Int32},
    {"StimulationProtocolTimeCourseColorB", ValueType::Int32},
    {"StimulationProtocolTimeCourseThickness", ValueType::Int32},
    {"PositiveStatisticalValues", ValueType::Int32},
    {"NegativeStatisticalValues", ValueType::Int32},
    {"TwoSetContributionMaps", ValueType::Int32},
    {"MatrixSizeX", ValueType::Int32},
    {"MatrixSizeY", ValueType::Int32},
    {"NrOfSlices", ValueType::Int32},
    {"NrOfVolumes", ValueType::Int32},
    {"NrOfSkippedVolumes", ValueType::Int32},
    {"SeparationOfSubjectPredictors", ValueType::Int32},
    {"SeparationOfStudyPredictors", ValueType::Int32},
    {"ZTransformationOfStudies", ValueType::Int32},
};

// A parameter list written as "type name" pairs: l long or int, f float, s text.
std::vector<MemberParam> DocumentParams(std::initializer_list<const char*> spec)
{
    // The first character selects the type, the second is skipped as the separator, and the name
    // starts at the third. "f FWHM" becomes a Float named FWHM. Each entry needs the letter and
    // the separator, because p + 2 is taken without a length check.
    std::vector<MemberParam> params;
    for (const char* p : spec) {
        // Letters other than s and f give Int32, so a mistyped letter isn't reported but makes an
        // integer parameter.
        const ValueType type = p[0] == 's' ? ValueType::String : p[0] == 'f' ? ValueType::Float : ValueType::Int32;
        params.push_back({type, p + 2});
    }
    return params;
}

// A short form of a document method: interface, identifier and result are added in
// MakeDocumentMembers, which leaves a row with just what differs between methods.
struct DocumentMethodRow {
    const char* name;
    std::vector<MemberParam> params;
    // A row that leaves this out works on every kind, so a method that needs a certain document
    // must name its kinds.
    unsigned kinds = kAnyDocument;
};

// Lays out the properties first and then the methods under one running identifier. Nothing here
// refers to the code that carries a member out; the rows are descriptions only.
std::vector<AutomationMember> MakeDocumentMembers()
{
    const auto d = AutomationInterface::Document;
    std::vector<AutomationMember> m;
    // Starts at 1 and is never reset. With 36 properties the first method, Save, gets 37 and
    // SaveAs gets 38.
    int dispid = 1;
    for (const DocumentPropertyRow& p : kDocumentProperties) {
        m.push_back({d, dispid, p.name, MemberKind::PropertyGet, {}, p.type, "pVal"});
        m.push_back({d, dispid, p.name, MemberKind::PropertyPut, {{p.type, "newVal"}}, ValueType::Void, ""});
        // Advanced once per property and not once per row, which is what lets the get and the put
        // share a number. They are told apart by their kind.
        ++dispid;
    }
    // A short name for DocumentParams, used to keep the rows below readable.
    const auto P = DocumentParams;
    // The kinds each method works on (any, where a row names none).
    constexpr unsigned kRunOrVolume = kFunctionalProject | kAnatomicalVolume;
    // The order of these rows assigns the identifiers. A new row at the end leaves the existing
    // numbers as they are, while one in the middle renumbers all that follow. Rows marked
    // kVolumeWithVtc carry that bit alone, without kAnatomicalVolume, so that DocumentKindsText
    // can mention the linked VTC.
    const DocumentMethodRow methods[] = {
        {"Save", {}},
        {"SaveAs", P({"s bstrSaveAsFileName"})},
        {"Close", {}},
        {"Remove", {}},
        {"RefreshView", {}},
        {"SetCrossPosition", P({"l x", "l y", "l z"}), kAnatomicalVolume},
        {"SwitchToSurfaceModule", {}},
        {"Show3DVolumeTools", {}, kAnatomicalVolume},
        {"Hide3DVolumeTools", {}},
        {"LoadMesh", P({"s bstrMeshFileName"})},
        {"AddMesh", P({"s bstrMeshFileName"})},
        {"RefreshSurfaceWindow", {}},
        {"SetViewpointPosition", P({"l x", "l y", "l z"})},
        {"SetViewpointAngles", P({"l rot_x", "l rot_y", "l rot_z"})},
        {"SliceMeshAxial", P({"l z"})},
        {"SliceMeshCoronal", P({"l y"})},
        {"SliceMeshSagittal", P({"l x"})},
        {"MeshSlicesOff", {}},
        {"LoadViewingSettings", P({"s bstrFileNameVWP"})},
        {"LoadGLM", P({"s bstrFileNameGLM"}), kRunOrVolume},
        {"RunGLMFromProtocol", {}, kRunOrVolume},
        {"SaveGLM", P({"s bstrFileNameGLM"}), kRunOrVolume},
        {"ShowGLM", {}, kRunOrVolume},
        {"SelectPredictorInSet1", P({"l prednr"}), kRunOrVolume},
        {"SelectPredictorInSet2", P({"l prednr"}), kRunOrVolume},
        {"SelectAllPredictors", {}, kRunOrVolume},
        {"DeselectAllPredictors", {}, kRunOrVolume},
        {"EnableTwoSetPredictorColours", {}, kRunOrVolume},
        {"EnableTwoSetPredictorContrast", {}, kRunOrVolume},
        {"SliceTimeCorrection", P({"l SliceSamplingType"}), kFunctionalProject},
        {"SliceTimeCorrectionEx", P({"l TR", "l InterSliceTime", "l SliceSamplingType", "l SincInterpolation",
                                     "s bstrNewFMRFile", "s bstrNewSTCPrefix"}), kFunctionalProject},
        {"TemporalSmoothingFD2D", P({"l HighPass", "l LowPass"}), kFunctionalProject},
        {"TemporalSmoothingFD2DEx", P({"l HighPass", "l LowPass", "s bstrNewFMRFile", "s bstrNewSTCPrefix"}),
         kFunctionalProject},
        {"SpatialSmoothingFD2D", P({"l HighPass", "l LowPass"}), kFunctionalProject},
        {"SpatialSmoothingFD2DEx", P({"l HighPass", "l LowPass", "s bstrNewFMRFile", "s bstrNewSTCPrefix"}),
         kFunctionalProject},
        {"CreateVTC", P({"s bstrFMRFile", "s bstr2D3DTRFFile", "s bstrACPCTRFFile", "s bstrTALFile",
                         "s bstrVTCFileName"}), kAnatomicalVolume},
        {"MotionCorrection3D", {}, kRunOrVolume},
        {"MotionCorrection3DEx", P({"s bstrLoadVTCFile", "s bstrNewVTCFile", "l SincInterpolation", "l ReducedDataSet",
                                    "l MaxIterations", "l CreateMovies", "l CreateExtendedLogFile"}), kRunOrVolume},
        {"TemporalSmoothingFD3D", P({"l HighPass", "l LowPass"}), kAnatomicalVolume},
        {"SpatialSmoothingFD3D", P({"l HighPass", "l LowPass"}), kAnatomicalVolume},
        {"TemporalSmoothingFD3DEx", P({"l HighPass", "l LowPass", "s bstrVTCFileNameIn", "s bstrVTCFileNameOut"}),
         kAnatomicalVolume},
        {"SpatialSmoothingFD3DEx", P({"l HighPass", "l LowPass", "s bstrVTCFileNameIn", "s bstrVTCFileNameOut"}),
         kAnatomicalVolume},
        {"LinkVTC", P({"s bstrVTCFileName", "l LoadInMem"}), kAnatomicalVolume},
        {"SetVoxelIntensity", P({"l x", "l y", "l z", "l value"}), kAnatomicalVolume},
        {"GetVoxelIntensity", P({"l x", "l y", "l z"}), kAnatomicalVolume},
        {"SetLayoutRowsCols", P({"l NrOfRows", "l NrOfCols"}), kFunctionalProject},
        {"SetZoomLevel", P({"l ZoomLevel"})},
        {"ConvertFuncToAMR", P({"s bstrAMRFileName"}), kFunctionalProject},
        {"LinkAMRFile", P({"s bstrAMRFileName"})},
        {"LinkStimulationProtocol", P({"s bstrProtocolFileName"}), kRunOrVolume},
        {"BeginRecordingSurfaceWindowMovie", P({"s bstrAVIMovieFileName"})},
        {"EndRecordingSurfaceWindowMovie", {}},
        {"ShowTimeCourseOfVoxel", P({"l x", "l y", "l z", "s bstrTCWinName"}), kVolumeWithVtc},
        {"ShowTimeCourseOfVoxelEx", P({"l x", "l y", "l z", "s bstrTCWinName", "l SingleVoxel", "l tc_win_x",
                                       "l tc_win_y", "l tc_win_width", "l tc_win_height", "l NewWin", "l AddWin"}),
         kVolumeWithVtc},
        {"MoveTimeCoursePlot", P({"s bstrTCWinName", "l tc_win_x", "l tc_win_y", "l tc_win_width", "l tc_win_height"}),
         kVolumeWithVtc},
        {"CloseTimeCoursePlot", P({"s bstrTCWinName"}), kVolumeWithVtc},
        {"CloseAllTimeCoursePlots", {}, kVolumeWithVtc},
        {"ShowEventRelatedAverage", P({"s bstrTCWinName", "s bstrAVGFile"}), kVolumeWithVtc},
        {"ShowEventRelatedAverageEx", P({"s bstrTCWinName", "s bstrAVGFile", "l tc_win_x", "l tc_win_y",
                                         "l tc_win_width", "l tc_win_height"}), kVolumeWithVtc},
        {"MoveEventRelatedAveragePlot", P({"s bstrTCWinName", "l tc_win_x", "l tc_win_y", "l tc_win_width",
                                           "l tc_win_height"}), kVolumeWithVtc},
        {"CreateSphereMesh", {}},
        {"RemoveBridges", P({"s bstrSourceVMRFileName"}), kAnatomicalVolume},
        {"RemoveBridgesEx", P({"s bstrSourceVMRFileName", "l GreyMatterIntensity", "l WhiteMatterIntensity",
                               "l GMWMThreshold"}), kAnatomicalVolume},
        {"PrepareBoundaryReconstruction", {}, kAnatomicalVolume},
        {"ReconstructBoundary", {}},
        {"MorphMesh", P({"l NrOfIterations", "l ScreenUpdateIterations", "f SmoothTau", "f VMRFindSurfTau",
                         "l VMRFindSurfValue", "l SmoothingMode"})},
        {"InflateMesh", P({"l NrOfIterations", "l ScreenUpdateIterations", "f SmoothTau", "s bstrRefMesh"})},
        {"SaveMesh", P({"s bstrMeshFileName"})},
        {"ReverseSliceOrder", {}, kFunctionalProject},
        {"UninterleaveSliceOrder", {}, kFunctionalProject},
        {"SpatialGaussianSmoothing", P({"f FWHM", "s bstrUnitsFWHM"}), kFunctionalProject},
        {"SpatialGaussianSmoothingEx", P({"f FWHM", "s bstrUnitsFWHM", "l InSpaceDomain", "l In3D", "s bstrNewFMRFile",
                                          "s bstrNewSTCPrefix"}), kFunctionalProject},
        {"TemporalGaussianSmoothing", P({"f FWHM", "s bstrUnitsFWHM"}), kFunctionalProject},
        {"TemporalGaussianSmoothingEx", P({"f FWHM", "s bstrUnitsFWHM", "l InTimeDomain", "s bstrNewFMRFile",
                                           "s bstrNewSTCPrefix"}), kFunctionalProject},
        {"LinearTrendRemoval", {}, kFunctionalProject},
        {"LinearTrendRemovalEx", P({"s bstrNewFMRFile", "s bstrNewSTCPrefix"}), kFunctionalProject},
        {"TemporalHighPassFilter", P({"f HighPassValue", "s bstrUnitsHighPass"}), kFunctionalProject},
        {"TemporalHighPassFilterEx", P({"f HighPassValue", "s bstrUnitsHighPass", "s bstrNewFMRFile",
                                        "s bstrNewSTCPrefix"}), kFunctionalProject},
        {"ClearStimulationProtocol", {}},
        {"AddCondition", P({"s bstrConditionName"})},
        {"AddInterval", P({"s bstrConditionName", "l IntervalStart", "l IntervalEnd"})},
        {"SetConditionColor", P({"s bstrConditionName", "l ColorR", "l ColorG", "l ColorB"})},
        {"SaveStimulationProtocol", P({"s bstrStimulationProtocolFileName"})},
        {"ClearDesignMatrix", {}},
        {"AddPredictor", P({"s bstrPredictorName"})},
        {"SetPredictorValuesFromCondition", P({"s bstrPredictorName", "s bstrConditionName",
                                               "f ValueForConditionIntervals"})},
        {"SetPredictorValues", P({"s bstrPredictorName", "l IntervalStart", "l IntervalEnd", "f ValueForInterval"})},
        {"ApplyHemodynamicResponseFunctionToPredictor", P({"s bstrPredictorName"})},
        {"LoadSingleStudyGLMDesignMatrix", P({"s bstrDesignMatrixFileName"})},
        {"SaveSingleStudyGLMDesignMatrix", P({"s bstrDesignMatrixFileName"})},
        {"ComputeSingleStudyGLM", {}},
        {"ClearContrast", {}, kRunOrVolume},
        {"SetContrastValue", P({"s bstrPredictorName", "l ValueForContrastElement"}), kRunOrVolume},
        {"ClearMultiStudyGLMDefinition", {}, kRunOrVolume},
        {"AddStudyAndDesignMatrix", P({"s bstrStudyFileName", "s bstrDesignMatrixFileName"})},
        {"ComputeMultiStudyGLM", P({"s bstrGLMFileName"}), kRunOrVolume},
        {"LoadMultiStudyGLMDefinitionFile", P({"s bstrMultiStudyGLMDefinitionFileName"})},
        {"SaveMultiStudyGLMDefinitionFile", P({"s bstrMultiStudyGLMDefinitionFileName"})},
    };
    for (const DocumentMethodRow& row : methods) {
        // GetVoxelIntensity is the one document method with a result, so it is picked out by name
        // instead of giving each row a result column. The string_view makes this a comparison of
        // characters and not of pointers. If the row is renamed, this text has to follow, or the
        // member loses its result.
        const bool voxel = std::string_view(row.name) == "GetVoxelIntensity";
        m.push_back({d, dispid++, row.name, MemberKind::Method, row.params, voxel ? ValueType::Int32 : ValueType::Void,
                     voxel ? "value" : "", row.kinds});
    }
    return m;
}

// Makes a text fit for an attribute in double quotes, which is how BusInterfaceXml writes its
// attributes; an apostrophe can therefore stay as it is.
std::string MemberXmlAttr(const std::string& text)
{
    std::string out;
    // Works on one input character at a time, so the ampersand of an inserted entity is never
    // escaped again: "a&b<c" becomes "a&amp;b&lt;c".
    for (char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += ch;
        }
    }
    return out;
}

} // namespace

// Collects one phrase per kind and joins them as a sentence would. No bits set gives an empty
// text.
std::string DocumentKindsText(unsigned kinds)
{
    std::vector<std::string> words;
    if (kinds & kFunctionalProject)
        words.push_back("functional projects (.fmr)");
    // The plain volume phrase takes precedence over the one with a linked VTC, since a member that
    // takes any volume doesn't depend on the VTC. With kAnyDocument, where both bits are set, just
    // the wider phrase appears.
    if (kinds & kAnatomicalVolume)
        words.push_back("anatomical volumes (.vmr)");
    else if (kinds & kVolumeWithVtc)
        words.push_back("anatomical volumes (.vmr) with a linked VTC");
    if (kinds & kSliceStack)
        words.push_back("anatomical slice stacks (.amr)");
    if (kinds & kSingleImage)
        words.push_back("single images");
    std::string text;
    // The first phrase gets no separator, the last one " and ", those between a comma. Testing for
    // the first phrase before the last keeps a single phrase free of " and ". Three phrases read
    // "A, B and C".
    for (std::size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
    return text;
}

// The tables are local statics, built on the first call whichever interface is asked for, and C++
// guarantees that this happens once even with several threads. They are constant and live until
// the program ends, so references and row pointers taken from them can be kept.
const std::vector<AutomationMember>& AutomationMembers(AutomationInterface iface)
{
    static const std::vector<AutomationMember> application = MakeApplicationMembers();
    static const std::vector<AutomationMember> collection = MakeCollectionMembers();
    static const std::vector<AutomationMember> document = MakeDocumentMembers();
    switch (iface) {
    case AutomationInterface::Application: return application;
    case AutomationInterface::Collection: return collection;
    // Document leaves the switch and shares the final return, which gives the compiler a value on
    // every path.
    case AutomationInterface::Document: break;
    }
    return document;
}

// The kind is part of the key because a property has two rows with the same name; asking for "tr"
// as PropertyPut finds the put row of TR and not its get. Asking for it as Method finds nothing.
// The scan is linear and returns the first match.
const AutomationMember* FindAutomationMember(AutomationInterface iface, std::string_view name, MemberKind kind)
{
    for (const AutomationMember& m : AutomationMembers(iface))
        if (m.kind == kind && gy::AsciiEqualsNoCase(m.name, name))
            return &m;
    return nullptr;
}

// The interface has to be given along with the number, since identifiers repeat between tables: 1
// is Documents in IApplication, Count in ICollection and PathName in IDocument.
const AutomationMember* FindAutomationMember(AutomationInterface iface, int dispid, MemberKind kind)
{
    for (const AutomationMember& m : AutomationMembers(iface))
        if (m.kind == kind && m.dispid == dispid)
            return &m;
    return nullptr;
}

// Returns string literals, so the caller has nothing to free and may keep the pointer.
const char* InterfaceName(AutomationInterface iface)
{
    switch (iface) {
    case AutomationInterface::Application: return "IApplication";
    case AutomationInterface::Collection: return "ICollection";
    case AutomationInterface::Document: break;
    }
    return "IDocument";
}

std::string BusInterfaceName(AutomationInterface iface)
{
    // The conversion to std::string comes first so that the additions after it join text.
    return std::string(kBusServiceName) + "." + InterfaceName(iface);
}

// Does not check the serial. BusDocumentSerial reads the result back for 1 to 999999999; 0 or a
// number of ten digits gives a path that it answers with -1.
std::string BusDocumentPath(int serial)
{
    return std::string(kBusDocumentsPath) + "/" + std::to_string(serial);
}

// Accepts the documents path, one slash and a number that fills the rest, so a path ending in
// "/12" gives 12. The collection's own path and deeper paths such as "/12/x" give -1.
int BusDocumentSerial(std::string_view path)
{
    const std::string_view prefix = kBusDocumentsPath;
    // The length test stands first because the later ones rely on it: it makes prefix.size() a
    // valid index and leaves at least one character after the slash for digits[0] below. The slash
    // test rejects a longer name that merely begins like the documents path.
    if (path.size() <= prefix.size() + 1 || path.substr(0, prefix.size()) != prefix || path[prefix.size()] != '/')
        return -1;
    const std::string_view digits = path.substr(prefix.size() + 1);
    // Nine digits at most keep the value within a 32-bit int, whose maximum is 2147483647. A
    // leading zero is refused, so "012" is not taken as another spelling of 12, and serial 0 names
    // no document.
    if (digits.size() > 9 || digits[0] == '0')
        return -1;
    int serial = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), serial);
    // from_chars stops at the first character that isn't part of the number and still reports
    // success, as for "12a". Comparing the end pointer is what rejects such a rest.
    if (ec != std::errc() || end != digits.data() + digits.size())
        return -1;
    return serial;
}

// The codes are those of D-Bus, which has no single-precision type, so a Float travels as a double
// ("d").
std::string BusSignature(ValueType type)
{
    switch (type) {
    case ValueType::Void: return "";
    case ValueType::Int32: return "i";
    case ValueType::Float: return "d";
    case ValueType::String: return "s";
    case ValueType::Object:
    // An automation object crosses the bus as its object path. The Variant of Item uses the same
    // code, and an Enumerator becomes an array of paths.
    case ValueType::Variant: return "o";
    case ValueType::Enumerator: return "ao";
    }
    return "";
}

// Writes the interface element alone, without a surrounding node element, in table order. A get
// and put pair has to become one property element, so the get row writes it and looks up its
// partner by identifier.
std::string BusInterfaceXml(AutomationInterface iface)
{
    std::string xml = "  <interface name=\"" + BusInterfaceName(iface) + "\">\n";
    for (const AutomationMember& m : AutomationMembers(iface)) {
        if (m.kind == MemberKind::PropertyPut) {
            // A put row normally writes nothing, because its get row already covers it. A put
            // without a get gets its own write-only element, typed by its first parameter; at(0)
            // throws if such a row has no parameter.
            if (!FindAutomationMember(iface, m.dispid, MemberKind::PropertyGet))
                xml += "    <property name=\"" + MemberXmlAttr(m.name) + "\" type=\"" + BusSignature(m.params.at(0).type) +
                       "\" access=\"write\"/>\n";
            continue;
        }
        // D-Bus properties take no arguments, so a get with parameters would fall through and be
        // described as a method.
        if (m.kind == MemberKind::PropertyGet && m.params.empty()) {
            // TR has a put row and becomes readwrite; Count in ICollection has none and becomes
            // read.
            const bool writable = FindAutomationMember(iface, m.dispid, MemberKind::PropertyPut) != nullptr;
            xml += "    <property name=\"" + MemberXmlAttr(m.name) + "\" type=\"" + BusSignature(m.result) + "\" access=\"" +
                   (writable ? "readwrite" : "read") + "\"/>\n";
            continue;
        }
        xml += "    <method name=\"" + MemberXmlAttr(m.name) + "\">\n";
        for (const MemberParam& p : m.params)
            xml += "      <arg name=\"" + MemberXmlAttr(p.name) + "\" type=\"" + BusSignature(p.type) +
                   "\" direction=\"in\"/>\n";
        // A Void result has no out argument, as an empty type signature would describe no value.
        // GetTime ends with an out argument pTimeInMS of type "i", while Exit is an element
        // without arguments.
        if (m.result != ValueType::Void)
            xml += "      <arg name=\"" + MemberXmlAttr(m.resultName) + "\" type=\"" + BusSignature(m.result) +
                   "\" direction=\"out\"/>\n";
        xml += "    </method>\n";
    }
    xml += "  </interface>\n";
    return xml;
}
