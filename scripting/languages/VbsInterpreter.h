#pragma once
// The interpreter of compiled VBScript programs: it runs the global code on
// the calling thread and returns when the script has ended, or with the
// run-time error that stopped it (its 0-based line and column in the script).
//
// Procedures get a frame of their variables; ByRef parameters refer to the
// caller's variable or array element (an array whose element is passed so is
// locked until the call returns). On Error Resume Next holds for the
// procedure that says it: a failing statement is passed over and Err keeps
// the error; an error that leaves a procedure stops the statement that called
// it. As in VBScript, an error in the condition of an If passed over by
// Resume Next enters the If's block.

#include "scripting/languages/VbsSyntax.h"
#include "scripting/languages/VbsValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the program around the script gives it: the objects CreateObject
// makes, and the boxes of MsgBox and InputBox.
struct VbsHostServices {
    // The object of a class name; nullptr when there is none (error 429).
    std::function<std::shared_ptr<CVbsObject>(const std::string& progId)> createObject;
    // MsgBox: shows the prompt with the buttons and icon of the style and
    // returns the button chosen (vbOK ... vbNo). Empty: the program's message
    // outlet (GyMessageBox).
    std::function<int(const std::string& prompt, std::int32_t buttons, const std::string& title)> messageBox;
    // InputBox: asks for a text, value holds the default; false when the user
    // cancelled. Empty: the default is the answer.
    std::function<bool(const std::string& prompt, const std::string& title, std::string& value)> inputBox;
    // Asked before each statement and each turn of a loop; false stops the
    // script there (no On Error passes over it) and Run returns false with
    // kVbsStoppedDescription. Empty: the script runs until it ends.
    std::function<bool()> step;
};

// The description of the error of a script its host's step stopped.
inline constexpr const char* kVbsStoppedDescription = "The script was stopped by its host";

// The Err object: the last run-time error passed over.
class CVbsErrObject : public CVbsObject {
public:
    std::string TypeName() const override { return "ErrObject"; }
    const void* MemberTag() const override;
    int FindMember(std::string_view upperName) const override;
    int DefaultMember() const override { return 0; }
    void Invoke(int member, VbsInvoke kind, std::vector<CVbsValue>& args, CVbsValue& result) override;

    void Set(const CVbsError& e);
    void Clear();
    std::int32_t Number() const { return m_number; }
    const std::string& Description() const { return m_description; }

private:
    std::int32_t m_number = 0;
    std::string m_description;
    std::string m_source;
};

class CVbsInterpreter {
public:
    explicit CVbsInterpreter(VbsHostServices host);
    ~CVbsInterpreter();
    CVbsInterpreter(const CVbsInterpreter&) = delete;
    CVbsInterpreter& operator=(const CVbsInterpreter&) = delete;

    // Runs the program's global code to its end; false with the error that
    // stopped it.
    bool Run(VbsProgram& program, CVbsError& error);

    VbsHostServices& Host() { return m_host; }
    CVbsErrObject& Err() { return *m_err; }
    // The random numbers of Rnd and Randomize.
    double NextRandom(double argument, bool hasArgument);
    void Randomize(double seed, bool hasSeed);

    // The deepest nesting of procedure calls.
    static constexpr int kMaxCallDepth = 1000;

private:
    enum class Flow { Normal, ExitDo, ExitFor, ExitProcedure };

    struct Frame {
        VbsProcedure* procedure = nullptr;
        std::vector<CVbsValue> storage;
        std::vector<CVbsValue*> slotRefs;
        bool resumeNext = false;
        std::vector<std::shared_ptr<CVbsArray>> locked;
    };
    class FrameScope;

    Flow ExecBlock(VbsBlock& block);
    Flow Exec(VbsStmt& s);
    Flow ExecFor(VbsStmt& s);
    Flow ExecForEach(VbsStmt& s);
    Flow ExecDo(VbsStmt& s);
    Flow ExecSelect(VbsStmt& s);
    void ExecReDim(VbsStmt& s);
    void ExecErase(VbsStmt& s);
    bool Condition(VbsExpr& e);
    void NoteError(const CVbsError& e);
    // Asks the host's step whether the script goes on.
    void Step();

    CVbsValue Eval(VbsExpr& e);
    // The value of a plain variable without copying it; anything else is
    // evaluated into temp.
    const CVbsValue& EvalRef(VbsExpr& e, CVbsValue& temp);
    CVbsValue EvalName(VbsExpr& e);
    CVbsValue EvalBinary(VbsExpr& e);
    CVbsValue EvalCall(VbsExpr& call, bool statement);
    void EvalArgs(std::vector<std::unique_ptr<VbsExpr>>& args, std::vector<CVbsValue>& out);
    CVbsValue CallBuiltin(int index, std::vector<std::unique_ptr<VbsExpr>>& args, const VbsExpr& site);
    CVbsValue CallProcedure(VbsProcedure& p, std::vector<std::unique_ptr<VbsExpr>>& args, const VbsExpr& site);
    // Applies arguments to a value: an array's element or an object's default member.
    CVbsValue Apply(const CVbsValue& v, std::vector<std::unique_ptr<VbsExpr>>& args, const VbsExpr& site);
    CVbsValue InvokeMember(const CVbsValue& object, VbsExpr& site, VbsInvoke kind, std::vector<CVbsValue>& args);
    void Assign(VbsExpr& target, VbsExpr& valueExpr, bool isSet);
    void EvalJoin(VbsExpr& e, CVbsValue& value, std::string& added);
    bool StoreJoined(VbsExpr& target, CVbsValue& value, const std::string& added);
    void StoreVariable(CVbsValue& slot, CVbsValue value);
    CVbsValue* VariableSlot(const VbsBinding& b);
    CVbsValue& ArrayElement(CVbsArray& a, std::vector<std::unique_ptr<VbsExpr>>& args);
    static std::string SiteName(const VbsExpr& e);

    VbsHostServices m_host;
    std::shared_ptr<CVbsErrObject> m_err;
    VbsProgram* m_program = nullptr;
    std::vector<CVbsValue> m_globals;
    Frame m_globalFrame;
    Frame* m_frame = nullptr;
    int m_callDepth = 0;
    const char* m_stackLimit = nullptr;
    std::uint32_t m_random = 0x50000;
    double m_lastRandom = 0.0;
};
