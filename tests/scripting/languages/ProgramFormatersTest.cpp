// The editor's own formatters: the 151 rows of the program's members with the
// call forms made from the automation member table, their colouring (without
// letter case in VBScript, as written in JScript) and their quick information
// beside the language's built-ins.
#include "scripting/languages/ProgramFormaters.h"

#include "scripting/automation/MemberTable.h"
#include "scripting/editor/ScriptEditRules.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

std::map<std::string, std::string> ProgramHintsByName()
{
    std::map<std::string, std::string> rows;
    for (const ProgramMemberHint& row : ProgramMemberHints())
        rows[row.name] = row.signature;
    return rows;
}

// The classes of the units of one word in a line of text.
std::vector<std::uint16_t> ProgramFormaterClasses(CHHFormater& f, const std::u16string& text)
{
    return ClassifyScriptText(f, text);
}

} // namespace

TEST(ProgramFormaters, TheTableHoldsEveryScriptMemberOnceInTheEditorsOrder)
{
    const std::vector<ProgramMemberHint>& rows = ProgramMemberHints();
    ASSERT_EQ(rows.size(), 151u);
    EXPECT_EQ(rows.front().name, "OpenDocument");
    EXPECT_EQ(rows[5].name, "Documents");
    EXPECT_EQ(rows[7].name, "PathName");
    EXPECT_EQ(rows.back().name, "SaveMultiStudyGLMDefinitionFile");
    std::set<std::string> names;
    int attributes = 0, functions = 0, procedures = 0;
    for (const ProgramMemberHint& row : rows) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        const std::string kind = row.signature.substr(0, row.signature.find(' '));
        attributes += kind == "Attribute";
        functions += kind == "Function";
        procedures += kind == "Procedure";
        // Every hint names its own member, right after the kind word.
        const std::string rest = row.signature.substr(kind.size() + 1);
        EXPECT_EQ(rest.substr(0, rest.find('(')), row.name) << row.signature;
    }
    EXPECT_EQ(attributes, 37);
    EXPECT_EQ(functions, 4);
    EXPECT_EQ(procedures, 110);
    // All of the document's members and all but NewDocument of the
    // application's are there.
    for (AutomationInterface iface : {AutomationInterface::Application, AutomationInterface::Document})
        for (const AutomationMember& m : AutomationMembers(iface))
            EXPECT_TRUE(names.count(m.name) || m.name == "NewDocument") << m.name;
}

TEST(ProgramFormaters, CallFormsListTheMembersParameterTypes)
{
    const auto rows = ProgramHintsByName();
    const std::pair<const char*, const char*> expected[] = {
        {"Documents", "Attribute Documents"},
        {"PathName", "Attribute PathName"},
        {"ActiveDocument", "Function ActiveDocument"},
        {"GetTime", "Function GetTime"},
        {"GetCurrentFolder", "Function GetCurrentFolder"},
        {"ScriptLaunchedByGY", "Function ScriptLaunchedByGY"},
        {"OpenDocument", "Procedure OpenDocument(String)"},
        {"Close", "Procedure Close"},
        {"SetCrossPosition", "Procedure SetCrossPosition(long long long)"},
        {"CreateProjectVMR", "Procedure CreateProjectVMR(String String long long long long long)"},
        {"ShowTimeCourseOfVoxelEx",
         "Procedure ShowTimeCourseOfVoxelEx(long long long String bool long long long long bool bool)"},
        {"SetPredictorValuesFromCondition", "Procedure SetPredictorValuesFromCondition(String String float)"},
        {"RemoveBridgesEx", "Procedure RemoveBridgesEx(String int int int)"},
        {"SetContrastValue", "Procedure SetContrastValue(String int)"},
        {"ClearStimulationProtocol", "Procedure ClearStimulationProtocol()"},
        {"ComputeSingleStudyGLM", "Procedure ComputeSingleStudyGLM()"},
        // Rows whose hint used to name another member now name their own.
        {"SaveAs", "Procedure SaveAs(String)"},
        {"AddMesh", "Procedure AddMesh(String)"},
        {"SelectPredictorInSet1", "Procedure SelectPredictorInSet1(long)"},
        {"InflateMesh", "Procedure InflateMesh(long long float String)"},
        {"SetVoxelIntensity", "Procedure SetVoxelIntensity(long long long byte)"},
        {"GetVoxelIntensity", "Procedure GetVoxelIntensity(long long long)"},
        {"LinearTrendRemovalEx", "Procedure LinearTrendRemovalEx(String String)"},
        {"CreateProjectFMR2",
         "Procedure CreateProjectFMR2(String String long long long long String long long long long String)"},
        {"LoadSingleStudyGLMDesignMatrix", "Procedure LoadSingleStudyGLMDesignMatrix(String)"},
        {"DeselectAllPredictors", "Procedure DeselectAllPredictors"},
    };
    for (const auto& [name, signature] : expected) {
        ASSERT_TRUE(rows.count(name)) << name;
        EXPECT_EQ(rows.at(name), signature);
    }
}

TEST(ProgramFormaters, QuickInfoGivesBuiltinsAndProgramMembers)
{
    CCFormaterVBS vbs;
    CCFormaterJS js;
    const std::u16string msgBox = u"Function MsgBox(Prompt, [Buttons As VbMsgBoxStyle = vbOKOnly], [Title], "
                                  u"[HelpFile], [Context]) As VbMsgBoxResult";
    EXPECT_EQ(vbs.GetFunctionSignature(u"MsgBox"), msgBox);
    EXPECT_EQ(vbs.GetFunctionSignature(u"msgbox"), msgBox);
    EXPECT_EQ(vbs.GetFunctionSignature(u"setcrossposition"), u"Procedure SetCrossPosition(long long long)");
    EXPECT_EQ(js.GetFunctionSignature(u"SetCrossPosition"), u"Procedure SetCrossPosition(long long long)");
    EXPECT_EQ(js.GetFunctionSignature(u"setcrossposition"), u"");
    EXPECT_EQ(js.GetFunctionSignature(u"MsgBox"), u"");
    std::vector<std::u16string> names;
    vbs.GetFunctionNames(names);
    EXPECT_EQ(names.size(), 90u + 151u);
    EXPECT_EQ(names[90], u"OpenDocument");
    js.GetFunctionNames(names);
    EXPECT_EQ(names.size(), 151u);
}

TEST(ProgramFormaters, MembersAreColouredWithoutCaseInVBScriptAndAsWrittenInJScript)
{
    CCFormaterVBS vbs;
    CCFormaterJS js;
    const std::uint16_t F = kFormatFunction;
    for (const std::u16string word : {u"ActiveDocument", u"activedocument", u"ACTIVEDOCUMENT"}) {
        const std::u16string line = u"Set doc = app." + word;
        const auto classes = ProgramFormaterClasses(vbs, line);
        EXPECT_EQ(classes.back(), F) << FormaterUtf8(word);
        EXPECT_EQ(ScriptColourIndex(classes.back()), 7);
    }
    const std::pair<const char16_t*, std::uint16_t> jsCases[] = {
        {u"ActiveDocument", F}, {u"activedocument", kFormatPlain}, {u"ACTIVEDOCUMENT", kFormatPlain}};
    for (const auto& [word, cls] : jsCases) {
        const std::u16string line = std::u16string(u"var doc = app.") + word;
        EXPECT_EQ(ProgramFormaterClasses(js, line).back(), cls) << FormaterUtf8(word);
    }
    // The rest of each language stays as its base formatter has it.
    EXPECT_EQ(ProgramFormaterClasses(vbs, u"Dim x").front(), kFormatKeyword);
    EXPECT_EQ(ProgramFormaterClasses(vbs, u"x = &H1F&").back(), kFormatNumber);
    EXPECT_EQ(ProgramFormaterClasses(js, u"x = 0x1F").back(), kFormatNumber);
    EXPECT_EQ(ProgramFormaterClasses(js, u"while").front(), kFormatKeyword);
}
