#pragma once
// The script editor's own formatters: the VBScript and JScript formatters
// with the program's automation members added as functions, so that a
// script's calls of the program are coloured (class 0x0200) and their call
// forms are offered as quick information.
//
// The members and their call forms come from the automation member table
// (MemberTable.h), so every hint names the member it belongs to and lists the
// member's own parameters.

#include "scripting/languages/JScriptFormater.h"
#include "scripting/languages/VBScriptFormater.h"

#include <string>
#include <vector>

// One row of the editor's member table: the name as a script writes it and
// its one-line call form ("Procedure SetCrossPosition(long long long)").
struct ProgramMemberHint {
    std::string name;
    std::string signature;
};

// The 151 members of the application and the document that scripts call, in
// the editor's order.
const std::vector<ProgramMemberHint>& ProgramMemberHints();

// VBScript with the program's members (looked up without letter case).
class CCFormaterVBS : public CHHVBScriptFormater {
public:
    CCFormaterVBS();

    bool TokenHook(const char16_t* text, int count, std::uint16_t* classes, bool atLineStart, int& start,
                   int& position, std::uint16_t& wordClass, int& scanState) override;
    std::uint16_t ScanNumber(const char16_t* text, int count, int& start, int& position) override;
};

// JScript with the program's members (looked up as written).
class CCFormaterJS : public CHHJScriptFormater {
public:
    CCFormaterJS();

    bool TokenHook(const char16_t* text, int count, std::uint16_t* classes, bool atLineStart, int& start,
                   int& position, std::uint16_t& wordClass, int& scanState) override;
    std::uint16_t ScanNumber(const char16_t* text, int count, int& start, int& position) override;
};
