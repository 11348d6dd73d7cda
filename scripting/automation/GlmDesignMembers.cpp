/*
 * Binds the script members of a document that deal with the GLM, the stimulation protocol, the
 * design matrix, the multi-study definition and the slice order. The bodies are small adapters:
 * they take the script's arguments by position, hand them to a routine of the subsystem and turn
 * its outcome into a call result. Routines that can fail return a bool and fill a message, which
 * one shared wrapper converts to S_OK or E_FAIL. All state lives in the document passed to each
 * call, so conditions, predictors and studies added by one call are there for the next.
 */
#include "scripting/automation/GlmDesignMembers.h"

#include "app/core/ReferencedFile.h"

#include "document/GyroluxDoc.h"
#include "preprocessing/properties/SliceOrderScriptMethods.h"
#include "preprocessing/protocols/ProtocolEditing.h"
#include "preprocessing/protocols/PrtFile.h"
#include "preprocessing/protocols/ProtocolFiles.h"
#include "scripting/automation/AutomationObjects.h"
#include "statistics/designs/DesignScriptMethods.h"
#include "statistics/glm/GlmScriptMethods.h"
#include "statistics/glm/MultiStudyScriptMethods.h"


#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using GdmArgs = std::vector<AutomationValue>;

// A method body that only reports whether it succeeded; a failure carries
// the message that the routine showed or named.
using GdmRoutine = std::function<bool(CGyroluxDoc& doc, const GdmArgs& args, std::string& message)>;

// Adapts a bool routine to the member signature. The result value is left unnamed and untouched,
// so methods bound here give the script only success or failure. The routine is moved into the
// closure because it has to outlive registration and run at each later call.
void GdmMethod(const char* name, GdmRoutine routine)
{
    BindDocumentMember(name,
                       [routine = std::move(routine)](CGyroluxDoc& doc, const GdmArgs& args, AutomationValue&,
                                                      std::string& message) {
                           // The call's error names the member before the message.
                           if (routine(doc, args, message))
                               return S_OK;
                           // Keeps a failure from reaching the script without a text: a routine
                           // that returns false and leaves the message empty gets this general
                           // one, while a message it did set passes unchanged.
                           if (message.empty())
                               message = "did not succeed.";
                           return E_FAIL;
                       });
}

// A method that can not fail.
void GdmAction(const char* name, std::function<void(CGyroluxDoc& doc, const GdmArgs& args)> action)
{
    // Goes through GdmMethod so that both sorts share one binding path. The constant true means
    // that whatever the action meets inside is not reported to the script; a routine with a
    // failure to tell belongs in GdmMethod.
    GdmMethod(name, [action = std::move(action)](CGyroluxDoc& doc, const GdmArgs& args, std::string&) {
        action(doc, args);
        return true;
    });
}

// For whole-number properties: the put receives only the int32 part of the script's value, so text
// or a fraction never reaches it. Limiting the range is left to each put.
void GdmProperty(const char* name, std::function<AutomationValue(CGyroluxDoc&)> get,
                 std::function<void(CGyroluxDoc&, std::int32_t)> put)
{
    BindDocumentProperty(name, std::move(get),
                         [put = std::move(put)](CGyroluxDoc& doc, const AutomationValue& v) { put(doc, v.int32); });
}

// A multi-study setting: its value for VMR and FMR documents, -1 for an AMR,
// nothing for other kinds.
std::function<AutomationValue(CGyroluxDoc&)> GdmDefinitionSetting(std::function<int(const CGyroluxDoc&)> value)
{
    // The kind is tested at each read, not at binding, so one getter serves documents of different
    // kinds. The -1 lets a script tell an AMR from a setting that is merely off, which reads 0.
    return [value = std::move(value)](CGyroluxDoc& doc) {
        if (doc.IsVMR() || doc.IsFMR())
            return AutomationValue::Int(value(doc));
        if (doc.IsAMR())
            return AutomationValue::Int(-1);
        return AutomationValue();
    };
}

void GdmBindProperties()
{
    // The put takes anything above zero as on, so 5 turns the maps on and -1 turns them off; the
    // read gives just 1 or 0.
    GdmProperty(
        "TwoSetContributionMaps",
        [](CGyroluxDoc& doc) { return AutomationValue::Int(doc.m_GLM.overlay.twoSetContribution ? 1 : 0); },
        [](CGyroluxDoc& doc, std::int32_t v) { gy::EnableTwoSetPredictors(doc, v > 0); });
    // This property and the next share the one field separation: 2 separates subjects, 1 separates
    // studies, 0 neither. They therefore exclude each other. With 2 stored, this one reads 1 and
    // the study one reads 0; putting 1 to the study one stores 1, and this one then reads 0.
    // Putting 0 to either clears the field, whichever of the two was on.
    GdmProperty(
        "SeparationOfSubjectPredictors",
        GdmDefinitionSetting([](const CGyroluxDoc& doc) { return doc.m_MultiStudyDef.separation == 2 ? 1 : 0; }),
        [](CGyroluxDoc& doc, std::int32_t v) { doc.m_MultiStudyDef.separation = v > 0 ? 2 : 0; });
    GdmProperty(
        "SeparationOfStudyPredictors",
        GdmDefinitionSetting([](const CGyroluxDoc& doc) { return doc.m_MultiStudyDef.separation == 1 ? 1 : 0; }),
        [](CGyroluxDoc& doc, std::int32_t v) { doc.m_MultiStudyDef.separation = v > 0 ? 1 : 0; });
    // Only 1 and 2 are stored as given; any other number becomes 0, so a put of 3 reads back as 0.
    GdmProperty(
        "ZTransformationOfStudies",
        GdmDefinitionSetting([](const CGyroluxDoc& doc) { return doc.m_MultiStudyDef.zTransformation; }),
        [](CGyroluxDoc& doc, std::int32_t v) { doc.m_MultiStudyDef.zTransformation = v == 1 || v == 2 ? v : 0; });
}

void GdmBindGlmMethods()
{
    GdmMethod("LoadGLM", [](CGyroluxDoc& doc, const GdmArgs& a, std::string& m) { return gy::LoadGLM(doc, a.at(0).text, m); });
    GdmMethod("SaveGLM", [](CGyroluxDoc& doc, const GdmArgs& a, std::string& m) { return gy::SaveGLM(doc, a.at(0).text, m); });
    GdmMethod("RunGLMFromProtocol",
              [](CGyroluxDoc& doc, const GdmArgs&, std::string& m) { return gy::RunGLMFromProtocol(doc, m); });
    // Repaints only after success; on failure the window stays as it is and the routine's message
    // goes to the script.
    GdmMethod("ShowGLM", [](CGyroluxDoc& doc, const GdmArgs&, std::string& m) {
        if (!gy::ShowGLM(doc, m))
            return false;
        RepaintAutomationMainWindow();
        return true;
    });
    // Both sets use the same routine, told apart by the sign of its last argument: 1 for the first
    // set, -1 for the second.
    GdmAction("SelectPredictorInSet1",
              [](CGyroluxDoc& doc, const GdmArgs& a) { gy::SelectPredictorInSet(doc, a.at(0).int32, 1); });
    GdmAction("SelectPredictorInSet2",
              [](CGyroluxDoc& doc, const GdmArgs& a) { gy::SelectPredictorInSet(doc, a.at(0).int32, -1); });
    GdmAction("SelectAllPredictors", [](CGyroluxDoc& doc, const GdmArgs&) { gy::SelectAllPredictors(doc); });
    GdmAction("DeselectAllPredictors", [](CGyroluxDoc& doc, const GdmArgs&) { gy::ClearContrast(doc); });
    GdmAction("ClearContrast", [](CGyroluxDoc& doc, const GdmArgs&) { gy::ClearContrast(doc); });
    GdmMethod("SetContrastValue", [](CGyroluxDoc& doc, const GdmArgs& a, std::string& m) {
        return gy::SetContrastValue(doc, a.at(0).text, a.at(1).int32, m);
    });
    // This pair calls the same routine as the put of TwoSetContributionMaps, with the flag fixed
    // to true here and to false in the next.
    GdmAction("EnableTwoSetPredictorColours", [](CGyroluxDoc& doc, const GdmArgs&) { gy::EnableTwoSetPredictors(doc, true); });
    GdmAction("EnableTwoSetPredictorContrast",
              [](CGyroluxDoc& doc, const GdmArgs&) { gy::EnableTwoSetPredictors(doc, false); });
    GdmMethod("ComputeSingleStudyGLM",
              [](CGyroluxDoc& doc, const GdmArgs&, std::string& m) { return gy::ComputeSingleStudyGLM(doc, m); });
}

// The index of the protocol condition; a name the protocol does not hold is
// named in the failure.
bool GdmCondition(const CGyroluxDoc& doc, const std::string& name, int& index, std::string& message)
{
    // A negative index means not found. Callers must look the condition up before they edit
    // anything, because the failure text promises that nothing was changed.
    index = doc.FindProtocolCondition(name);
    if (index >= 0)
        return true;
    message = "the protocol has no condition named \"" + name + "\"; nothing was changed.";
    return false;
}

void GdmBindProtocolMethods()
{
    GdmAction("ClearStimulationProtocol", [](CGyroluxDoc& doc, const GdmArgs&) { doc.ClearProtocol(); });
    GdmMethod("AddCondition", [](CGyroluxDoc& doc, const GdmArgs& a, std::string& m) {
        const std::string& name = a.at(0).text;
        // The limit is checked before the protocol is touched, so a refused name leaves no
        // condition behind. A name of exactly the limit is accepted; size() counts bytes, so a
        // character encoded in several bytes uses up more than one.
        if (name.size() > gy::kPrtMaxConditionName) {
            m = "a condition name holds at most " + std::to_string(gy::kPrtMaxConditionName) + " characters.";
            return false;
        }
        doc.AddProtocolCondition(name);
        return true;
    });
    GdmMethod("AddInterval", [](CGyroluxDoc& doc, const GdmArgs& a, std::string& m) {
        int c = -1;
        // The name is checked before the interval, so a call wrong in both reports the unknown
        // condition.
        if (!GdmCondition(doc, a.at(0).text, c, m))
            return false;
        // An interval the wrong way round, of no volume or beyond the run is refused.
        m = gy::ProtocolIntervalRefusal(doc, a.at(1).int32, a.at(2).int32,
                                        doc.IsFMR() ? doc.m_nVolumes : doc.m_nVTCVolumes, doc.m_fTR);
        // An empty text means the interval was accepted. The run length it was checked against is
        // the project's own volume count for an FMR and the VTC's count otherwise.
        if (!m.empty())
            return false;
        doc.AddProtocolInterval(c, a.at(1).int32, a.at(2).int32);
        return true;
    });
    GdmMethod("SetConditionColor", [](CGyroluxDoc& doc, const GdmArgs& a, std::string& m) {
        int c = -1;
        if (!GdmCondition(doc, a.at(0).text, c, m))
            return false;
        doc.SetProtocolConditionColor(c, a.at(1).int32, a.at(2).int32, a.at(3).int32);
        return true;
    });
    GdmMethod("SaveStimulationProtocol", [](CGyroluxDoc& doc, const GdmArgs& a, std::string& m) {
        // The name given is the script's; the document links it as the file
        // that holds the link stores names. A refused or failed save keeps the
        // link the document had.
        const std::string linked = doc.m_strProtocolFile;
        // WriteProtocolFile gets only the document, so the new name has to be in place before the
        // call. The script's path is made absolute first and then expressed as a reference from
        // the file that keeps the link; an empty name stays empty instead of being turned into a
        // path.
        doc.m_strProtocolFile = a.at(0).text.empty()
                                    ? std::string()
                                    : gy::StoredReference(doc.ProtocolReferrer(), gy::AbsolutePath(a.at(0).text));
        if (WriteProtocolFile(doc)) {
            // A functional project's header names the protocol it links.
            if (doc.IsFMR() && doc.m_strProtocolFile != linked)
                doc.SetModifiedFlag(true);
            return true;
        }
        // Puts the earlier link back, so the document does not go on naming a file that was not
        // written.
        doc.m_strProtocolFile = linked;
        m = "the protocol could not be written to \"" + a.at(0).text + "\".";
        return false;
    });
}

void GdmBindDesignMethods()
{
    GdmAction("ClearDesignMatrix", [](CGyroluxDoc& doc, const GdmArgs&) { gy::ClearDesignMatrix(doc); });
    GdmMethod("AddPredictor",
              [](CGyroluxDoc& doc, const GdmArgs& a, std::string& m) { return gy::AddPredictor(doc, a.at(0).text, m); });
    // The script's number is a double and is narrowed to float here, as in SetPredictorValues
    // below, so digits beyond float precision are lost.
    GdmMethod("SetPredictorValuesFromCondition", [](CGyroluxDoc& doc, const GdmArgs& a, std::string& m) {
        return gy::SetPredictorValuesFromCondition(doc, a.at(0).text, a.at(1).text, static_cast<float>(a.at(2).number), m);
    });
    GdmMethod("SetPredictorValues", [](CGyroluxDoc& doc, const GdmArgs& a, std::string& m) {
        return gy::SetPredictorValues(doc, a.at(0).text, a.at(1).int32, a.at(2).int32,
                                      static_cast<float>(a.at(3).number), m);
    });
    GdmMethod("ApplyHemodynamicResponseFunctionToPredictor", [](CGyroluxDoc& doc, const GdmArgs& a, std::string& m) {
        return gy::ApplyHemodynamicResponseFunctionToPredictor(doc, a.at(0).text, m);
    });
    GdmMethod("LoadSingleStudyGLMDesignMatrix", [](CGyroluxDoc& doc, const GdmArgs& a, std::string& m) {
        return gy::LoadSingleStudyGLMDesignMatrix(doc, a.at(0).text, m);
    });
    GdmMethod("SaveSingleStudyGLMDesignMatrix", [](CGyroluxDoc& doc, const GdmArgs& a, std::string& m) {
        return gy::SaveSingleStudyGLMDesignMatrix(doc, a.at(0).text, m);
    });
    GdmAction("ClearMultiStudyGLMDefinition", [](CGyroluxDoc& doc, const GdmArgs&) { gy::ClearMultiStudyGLMDefinition(doc); });
    GdmMethod("AddStudyAndDesignMatrix", [](CGyroluxDoc& doc, const GdmArgs& a, std::string& m) {
        return gy::AddStudyAndDesignMatrix(doc, a.at(0).text, a.at(1).text, m);
    });
    GdmMethod("ComputeMultiStudyGLM", [](CGyroluxDoc& doc, const GdmArgs& a, std::string& m) {
        return gy::ComputeMultiStudyGLM(doc, a.at(0).text, m);
    });
    GdmMethod("LoadMultiStudyGLMDefinitionFile", [](CGyroluxDoc& doc, const GdmArgs& a, std::string& m) {
        return gy::LoadMultiStudyGLMDefinitionFile(doc, a.at(0).text, m);
    });
    GdmMethod("SaveMultiStudyGLMDefinitionFile", [](CGyroluxDoc& doc, const GdmArgs& a, std::string& m) {
        return gy::SaveMultiStudyGLMDefinitionFile(doc, a.at(0).text, m);
    });
    GdmMethod("ReverseSliceOrder", [](CGyroluxDoc& doc, const GdmArgs&, std::string& m) { return gy::ReverseSliceOrder(doc, m); });
    GdmMethod("UninterleaveSliceOrder",
              [](CGyroluxDoc& doc, const GdmArgs&, std::string& m) { return gy::UninterleaveSliceOrder(doc, m); });
}

}  // namespace

// Called once from RegisterDocumentMembers. It needs no open document: the bodies bound here
// receive theirs when a script calls them.
void RegisterGlmDesignMembers()
{
    GdmBindProperties();
    GdmBindGlmMethods();
    GdmBindProtocolMethods();
    GdmBindDesignMethods();
}
