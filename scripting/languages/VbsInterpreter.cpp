#include "scripting/languages/VbsInterpreter.h"

#include "platform/MessageBox.h"
#include "scripting/languages/VbsBuiltins.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

#include <pthread.h>

namespace {

// Thrown when the host's step stops the script; only Run catches it.
struct VbsStopped {};

// Err's members.
enum VbsErrMember { kVbsErrNumber, kVbsErrDescription, kVbsErrSource, kVbsErrClear, kVbsErrRaise, kVbsErrHelpFile,
                    kVbsErrHelpContext };

// Makes the arrays a scope declares with their size (Dim a(3)) or without (Dim a()).
void VbsMakeDeclaredArrays(const std::vector<VbsArrayDecl>& arrays, const std::vector<CVbsValue*>& slotRefs)
{
    for (const VbsArrayDecl& d : arrays) {
        auto a = std::make_shared<CVbsArray>();
        a->upper = d.upper;
        a->fixed = !d.upper.empty();
        std::size_t n = d.upper.empty() ? 0 : 1;
        for (std::int32_t u : d.upper)
            n *= static_cast<std::size_t>(u) + 1;
        a->items.resize(n);
        *slotRefs[static_cast<std::size_t>(d.slot)] = CVbsValue::Array(std::move(a));
    }
}

// Puts the position of the node into an error that has none yet.
void VbsLocate(CVbsError& e, const VbsExpr& at)
{
    if (e.line < 0) {
        e.line = at.line;
        e.column = at.column;
    }
}

// The lowest stack address a procedure call may start from: what the calling
// thread's stack has below the caller, less a reserve for the deepest
// expression, the built-in functions and the objects' members. Null when the
// stack is unknown.
const char* VbsStackLimit()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return nullptr;
    void* low = nullptr;
    std::size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &low, &size) == 0;
    pthread_attr_destroy(&attr);
    if (!known || !low)
        return nullptr;
    constexpr std::size_t kReserve = std::size_t{512} << 10;
    const char here = 0;
    const char* bottom = static_cast<const char*>(low);
    const std::size_t left = static_cast<std::size_t>(&here - bottom);
    // On a small stack half of what is left stays in reserve.
    return bottom + std::min(kReserve, left / 2);
}

} // namespace

const void* CVbsErrObject::MemberTag() const
{
    static const char tag = 0;
    return &tag;
}

int CVbsErrObject::FindMember(std::string_view upper) const
{
    if (upper == "NUMBER") return kVbsErrNumber;
    if (upper == "DESCRIPTION") return kVbsErrDescription;
    if (upper == "SOURCE") return kVbsErrSource;
    if (upper == "CLEAR") return kVbsErrClear;
    if (upper == "RAISE") return kVbsErrRaise;
    if (upper == "HELPFILE") return kVbsErrHelpFile;
    if (upper == "HELPCONTEXT") return kVbsErrHelpContext;
    return -1;
}

void CVbsErrObject::Invoke(int member, VbsInvoke kind, std::vector<CVbsValue>& args, CVbsValue& result)
{
    const bool put = kind != VbsInvoke::Get;
    const std::size_t given = put ? args.size() - 1 : args.size();
    switch (member) {
    case kVbsErrNumber:
        if (given != 0)
            VbsRaise(kVbsErrWrongArguments, "Number");
        if (put)
            m_number = VbsToLong(args.back());
        else
            result = CVbsValue::Long(m_number);
        return;
    case kVbsErrDescription:
    case kVbsErrSource: {
        if (given != 0)
            VbsRaise(kVbsErrWrongArguments);
        std::string& field = member == kVbsErrDescription ? m_description : m_source;
        if (put)
            field = VbsToString(args.back());
        else
            result = CVbsValue::String(field);
        return;
    }
    case kVbsErrHelpFile:
        if (!put)
            result = CVbsValue::String("");
        return;
    case kVbsErrHelpContext:
        if (!put)
            result = CVbsValue::Long(0);
        return;
    case kVbsErrClear:
        if (put || !args.empty())
            VbsRaise(kVbsErrWrongArguments, "Clear");
        Clear();
        return;
    case kVbsErrRaise: {
        if (put || args.empty() || args.size() > 5 || args[0].type == VbsType::Missing)
            VbsRaise(kVbsErrWrongArguments, "Raise");
        CVbsError e;
        e.number = VbsToLong(args[0]);
        e.source = args.size() > 1 && args[1].type != VbsType::Missing ? VbsToString(args[1]) : "VBScript";
        if (args.size() > 2 && args[2].type != VbsType::Missing)
            e.description = VbsToString(args[2]);
        else
            e.description = VbsErrorText(e.number).empty() ? "Unknown runtime error" : VbsErrorText(e.number);
        throw e;
    }
    default:
        VbsRaise(kVbsErrNoMember);
    }
}

void CVbsErrObject::Set(const CVbsError& e)
{
    m_number = e.number;
    m_description = e.description;
    m_source = e.source;
}

void CVbsErrObject::Clear()
{
    m_number = 0;
    m_description.clear();
    m_source.clear();
}

// Enters a procedure's frame and leaves it, also when an error unwinds.
class CVbsInterpreter::FrameScope {
public:
    FrameScope(CVbsInterpreter& in, Frame& frame) : m_in(in), m_saved(in.m_frame)
    {
        ++in.m_callDepth;
        in.m_frame = &frame;
    }
    ~FrameScope()
    {
        m_in.m_frame = m_saved;
        --m_in.m_callDepth;
    }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    CVbsInterpreter& m_in;
    Frame* m_saved;
};

namespace {

// Unlocks the arrays whose elements a call passed by reference, however it ends.
struct VbsUnlockOnExit {
    std::vector<std::shared_ptr<CVbsArray>>& locked;
    ~VbsUnlockOnExit()
    {
        for (const auto& a : locked)
            --a->locks;
    }
};

} // namespace

CVbsInterpreter::CVbsInterpreter(VbsHostServices host) : m_host(std::move(host)), m_err(std::make_shared<CVbsErrObject>())
{
}

CVbsInterpreter::~CVbsInterpreter() = default;

bool CVbsInterpreter::Run(VbsProgram& program, CVbsError& error)
{
    m_program = &program;
    m_globals.assign(static_cast<std::size_t>(program.globalCount), CVbsValue());
    std::vector<CVbsValue*> slotRefs;
    slotRefs.reserve(m_globals.size());
    for (CVbsValue& v : m_globals)
        slotRefs.push_back(&v);
    m_globalFrame = Frame();
    m_frame = &m_globalFrame;
    m_callDepth = 0;
    m_stackLimit = VbsStackLimit();
    try {
        VbsMakeDeclaredArrays(program.globalArrays, slotRefs);
        ExecBlock(program.code);
    } catch (CVbsError& e) {
        error = std::move(e);
        if (error.line < 0)
            error.line = error.column = 0;
        m_globals.clear();
        return false;
    } catch (const VbsStopped&) {
        error = CVbsError();
        error.description = kVbsStoppedDescription;
        error.line = error.column = 0;
        m_globals.clear();
        return false;
    } catch (const std::bad_alloc&) {
        error = CVbsError();
        error.number = kVbsErrOutOfMemory;
        error.description = VbsErrorText(kVbsErrOutOfMemory);
        error.line = error.column = 0;
        m_globals.clear();
        return false;
    }
    // The script's objects go when it ends (files written by it are closed).
    m_globals.clear();
    return true;
}

double CVbsInterpreter::NextRandom(double argument, bool hasArgument)
{
    if (hasArgument && argument == 0.0)
        return m_lastRandom;
    if (hasArgument && argument < 0.0) {
        float f = static_cast<float>(argument);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        m_random = (bits + (bits >> 24)) & 0xFFFFFF;
    }
    m_random = (m_random * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    m_lastRandom = static_cast<double>(m_random) / 16777216.0;
    return m_lastRandom;
}

void CVbsInterpreter::Randomize(double seed, bool hasSeed)
{
    if (!hasSeed) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        seed = static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(now).count() % 86400000000LL) /
               1e6;
    }
    double s = seed;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &s, sizeof bits);
    const std::uint32_t high = static_cast<std::uint32_t>(bits >> 32);
    const std::uint32_t mixed = ((high & 0xFFFF) ^ (high >> 16)) << 8;
    m_random = (m_random & 0xFF0000FFu) | (mixed & 0xFFFF00u);
    m_random &= 0xFFFFFFu;
}

void CVbsInterpreter::NoteError(const CVbsError& e)
{
    m_err->Set(e);
}

void CVbsInterpreter::Step()
{
    if (m_host.step && !m_host.step())
        throw VbsStopped{};
}

CVbsInterpreter::Flow CVbsInterpreter::ExecBlock(VbsBlock& block)
{
    // Every turn of a loop runs its block, also an empty one.
    Step();
    for (auto& s : block) {
        Step();
        Flow f;
        if (!m_frame->resumeNext) {
            f = Exec(*s);
        } else {
            try {
                f = Exec(*s);
            } catch (const CVbsError& e) {
                NoteError(e);
                f = Flow::Normal;
            }
        }
        if (f != Flow::Normal)
            return f;
    }
    return Flow::Normal;
}

bool CVbsInterpreter::Condition(VbsExpr& e)
{
    CVbsValue temp;
    return VbsCondition(EvalRef(e, temp));
}

CVbsInterpreter::Flow CVbsInterpreter::Exec(VbsStmt& s)
{
    try {
        switch (s.kind) {
        case VbsStmtKind::Assign:
            Assign(*s.target, *s.value, false);
            return Flow::Normal;
        case VbsStmtKind::Set:
            Assign(*s.target, *s.value, true);
            return Flow::Normal;
        case VbsStmtKind::Call:
            EvalCall(*s.target, true);
            return Flow::Normal;
        case VbsStmtKind::If:
            for (std::size_t k = 0; k < s.conditions.size(); ++k) {
                bool c = false;
                if (m_frame->resumeNext) {
                    try {
                        c = Condition(*s.conditions[k]);
                    } catch (const CVbsError& e) {
                        // Resume Next goes on with the next statement: the block's first.
                        NoteError(e);
                        c = true;
                    }
                } else {
                    c = Condition(*s.conditions[k]);
                }
                if (c)
                    return ExecBlock(s.blocks[k]);
            }
            return s.hasElse ? ExecBlock(s.elseBlock) : Flow::Normal;
        case VbsStmtKind::For: return ExecFor(s);
        case VbsStmtKind::ForEach: return ExecForEach(s);
        case VbsStmtKind::Do: return ExecDo(s);
        case VbsStmtKind::While:
            while (Condition(*s.limit)) {
                const Flow f = ExecBlock(s.body);
                if (f != Flow::Normal)
                    return f;
            }
            return Flow::Normal;
        case VbsStmtKind::Select: return ExecSelect(s);
        case VbsStmtKind::Exit:
            switch (s.exitKind) {
            case VbsExitKind::Do: return Flow::ExitDo;
            case VbsExitKind::For: return Flow::ExitFor;
            default: return Flow::ExitProcedure;
            }
        case VbsStmtKind::OnError:
            m_frame->resumeNext = s.preserve;
            m_err->Clear();
            return Flow::Normal;
        case VbsStmtKind::ReDim:
            ExecReDim(s);
            return Flow::Normal;
        case VbsStmtKind::Erase:
            ExecErase(s);
            return Flow::Normal;
        case VbsStmtKind::Randomize: {
            if (s.value)
                Randomize(VbsToDouble(Eval(*s.value)), true);
            else
                Randomize(0.0, false);
            return Flow::Normal;
        }
        case VbsStmtKind::Dim:
        case VbsStmtKind::Const:
        case VbsStmtKind::Nothing:
            return Flow::Normal;
        }
    } catch (CVbsError& e) {
        if (e.line < 0) {
            e.line = s.line;
            e.column = s.column;
        }
        throw;
    }
    return Flow::Normal;
}

CVbsInterpreter::Flow CVbsInterpreter::ExecFor(VbsStmt& s)
{
    CVbsValue* slot = VariableSlot(s.target->binding);
    CVbsValue start = VbsToNumber(Eval(*s.value));
    const CVbsValue limit = VbsToNumber(Eval(*s.limit));
    const CVbsValue step = s.step ? VbsToNumber(Eval(*s.step)) : CVbsValue::Integer(1);
    if (start.type == VbsType::Null || limit.type == VbsType::Null || step.type == VbsType::Null)
        VbsRaise(kVbsErrInvalidNull);
    const bool down = VbsToDouble(step) < 0.0;
    StoreVariable(*slot, std::move(start));
    while (true) {
        const int c = VbsCompare(*slot, limit);
        if (down ? c < 0 : c > 0)
            break;
        const Flow f = ExecBlock(s.body);
        if (f == Flow::ExitFor)
            break;
        if (f != Flow::Normal)
            return f;
        *slot = VbsAdd(*slot, step);
    }
    return Flow::Normal;
}

CVbsInterpreter::Flow CVbsInterpreter::ExecForEach(VbsStmt& s)
{
    CVbsValue* slot = VariableSlot(s.target->binding);
    const CVbsValue collection = Eval(*s.value);
    std::vector<CVbsValue> items;
    if (collection.type == VbsType::Array && collection.array) {
        items = collection.array->items;
    } else if (collection.type == VbsType::Object && collection.object) {
        if (!collection.object->Enumerate(items))
            VbsRaise(kVbsErrNotCollection, SiteName(*s.value));
    } else if (collection.IsNothing()) {
        VbsRaise(kVbsErrObjectNotSet, SiteName(*s.value));
    } else {
        VbsRaise(kVbsErrNotCollection, SiteName(*s.value));
    }
    for (CVbsValue& item : items) {
        StoreVariable(*slot, VbsCopy(item));
        const Flow f = ExecBlock(s.body);
        if (f == Flow::ExitFor)
            break;
        if (f != Flow::Normal)
            return f;
    }
    return Flow::Normal;
}

CVbsInterpreter::Flow CVbsInterpreter::ExecDo(VbsStmt& s)
{
    const auto test = [&] {
        if (!s.limit)
            return true;
        const bool c = Condition(*s.limit);
        return s.until ? !c : c;
    };
    while (true) {
        if (s.conditionAtTop && !test())
            break;
        const Flow f = ExecBlock(s.body);
        if (f == Flow::ExitDo)
            break;
        if (f != Flow::Normal)
            return f;
        if (!s.conditionAtTop && !test())
            break;
    }
    return Flow::Normal;
}

CVbsInterpreter::Flow CVbsInterpreter::ExecSelect(VbsStmt& s)
{
    const CVbsValue value = Eval(*s.value);
    for (std::size_t k = 0; k < s.caseValues.size(); ++k) {
        for (auto& c : s.caseValues[k]) {
            CVbsValue temp;
            const CVbsValue& candidate = EvalRef(*c, temp);
            if (VbsCompare(value, candidate) == 0)
                return ExecBlock(s.blocks[k]);
        }
    }
    return s.hasElse ? ExecBlock(s.elseBlock) : Flow::Normal;
}

void CVbsInterpreter::ExecReDim(VbsStmt& s)
{
    for (VbsRedimEntry& e : s.redims) {
        CVbsValue* slot = VariableSlot(e.target->binding);
        std::vector<std::int32_t> upper;
        std::size_t items = 1;
        for (auto& b : e.bounds) {
            const std::int32_t u = VbsToLong(Eval(*b));
            if (u < -1)
                VbsRaise(kVbsErrSubscript, e.target->name);
            upper.push_back(u);
            // u + 1 in size_t: the top of Long has no successor in int.
            items *= static_cast<std::size_t>(u) + 1;
            if (items > kVbsMaxItems)
                VbsRaise(kVbsErrOutOfMemory, e.target->name);
        }
        const bool isArray = slot->type == VbsType::Array && slot->array;
        if (isArray) {
            const CVbsArray& old = *slot->array;
            if (old.fixed || old.locks > 0)
                VbsRaise(kVbsErrArrayLocked, e.target->name);
            if (s.preserve && !old.upper.empty()) {
                if (old.upper.size() != upper.size())
                    VbsRaise(kVbsErrSubscript, e.target->name);
                for (std::size_t k = 0; k + 1 < upper.size(); ++k)
                    if (old.upper[k] != upper[k])
                        VbsRaise(kVbsErrSubscript, e.target->name);
            }
        }
        // Preserve keeps the items where they are (only the last dimension
        // changes, whose items come last): an array that nothing else holds
        // grows or shrinks in place, its storage growing geometrically, so
        // that a loop growing it one item at a time is amortised linear.
        if (isArray && s.preserve && slot->array.use_count() == 1) {
            CVbsArray& a = *slot->array;
            a.items.resize(items);
            if (a.items.capacity() / 4 > items)
                a.items.shrink_to_fit();
            a.upper = std::move(upper);
            continue;
        }
        auto a = std::make_shared<CVbsArray>();
        a->upper = std::move(upper);
        a->items.resize(items);
        if (isArray && s.preserve) {
            const CVbsArray& old = *slot->array;
            const std::size_t keep = std::min(old.items.size(), a->items.size());
            for (std::size_t k = 0; k < keep; ++k)
                a->items[k] = old.items[k];
        }
        *slot = CVbsValue::Array(std::move(a));
    }
}

void CVbsInterpreter::ExecErase(VbsStmt& s)
{
    for (VbsRedimEntry& e : s.redims) {
        CVbsValue* slot = VariableSlot(e.target->binding);
        if (slot->type != VbsType::Array || !slot->array)
            VbsRaise(kVbsErrTypeMismatch, e.target->name);
        CVbsArray& a = *slot->array;
        if (a.locks > 0)
            VbsRaise(kVbsErrArrayLocked, e.target->name);
        if (a.fixed) {
            for (CVbsValue& v : a.items)
                v = CVbsValue();
        } else {
            *slot = CVbsValue::Array(std::make_shared<CVbsArray>());
        }
    }
}

CVbsValue* CVbsInterpreter::VariableSlot(const VbsBinding& b)
{
    if (b.kind == VbsBindingKind::Global)
        return &m_globals[static_cast<std::size_t>(b.index)];
    return m_frame->slotRefs[static_cast<std::size_t>(b.index)];
}

std::string CVbsInterpreter::SiteName(const VbsExpr& e)
{
    switch (e.kind) {
    case VbsExprKind::Name: return e.name;
    case VbsExprKind::Member: return SiteName(*e.left) + "." + e.name;
    case VbsExprKind::Call: return SiteName(*e.left);
    default: return std::string();
    }
}

const CVbsValue& CVbsInterpreter::EvalRef(VbsExpr& e, CVbsValue& temp)
{
    if (e.kind == VbsExprKind::Name &&
        (e.binding.kind == VbsBindingKind::Local || e.binding.kind == VbsBindingKind::Global))
        return *VariableSlot(e.binding);
    if (e.kind == VbsExprKind::Literal)
        return e.value;
    temp = Eval(e);
    return temp;
}

CVbsValue CVbsInterpreter::Eval(VbsExpr& e)
{
    switch (e.kind) {
    case VbsExprKind::Literal: return e.value;
    case VbsExprKind::Missing: return CVbsValue::Missing();
    case VbsExprKind::Paren: {
        CVbsValue v = Eval(*e.left);
        return v;
    }
    case VbsExprKind::Name:
        try {
            return EvalName(e);
        } catch (CVbsError& err) {
            VbsLocate(err, e);
            throw;
        }
    case VbsExprKind::Member:
        try {
            CVbsValue temp;
            const CVbsValue& base = EvalRef(*e.left, temp);
            std::vector<CVbsValue> args;
            return InvokeMember(base, e, VbsInvoke::Get, args);
        } catch (CVbsError& err) {
            VbsLocate(err, e);
            throw;
        }
    case VbsExprKind::Call:
        try {
            return EvalCall(e, false);
        } catch (CVbsError& err) {
            VbsLocate(err, e);
            throw;
        }
    case VbsExprKind::Unary:
        try {
            CVbsValue temp;
            const CVbsValue& a = EvalRef(*e.left, temp);
            switch (e.op) {
            case VbsOp::Negate: return VbsNegate(a);
            case VbsOp::Not: return VbsNot(a);
            default: return VbsToNumber(a);
            }
        } catch (CVbsError& err) {
            VbsLocate(err, e);
            throw;
        }
    case VbsExprKind::Binary:
        try {
            return EvalBinary(e);
        } catch (CVbsError& err) {
            VbsLocate(err, e);
            throw;
        }
    }
    return CVbsValue();
}

CVbsValue CVbsInterpreter::EvalBinary(VbsExpr& e)
{
    // The left side is read in place only when the right side cannot change it.
    const bool rightSimple = e.right->kind == VbsExprKind::Literal ||
                             (e.right->kind == VbsExprKind::Name &&
                              (e.right->binding.kind == VbsBindingKind::Local ||
                               e.right->binding.kind == VbsBindingKind::Global));
    CVbsValue leftTemp, rightTemp;
    const CVbsValue& a = rightSimple ? EvalRef(*e.left, leftTemp) : (leftTemp = Eval(*e.left));
    const CVbsValue& b = EvalRef(*e.right, rightTemp);
    switch (e.op) {
    case VbsOp::Add: return VbsAdd(a, b);
    case VbsOp::Subtract: return VbsSubtract(a, b);
    case VbsOp::Multiply: return VbsMultiply(a, b);
    case VbsOp::Divide: return VbsDivide(a, b);
    case VbsOp::IntDivide: return VbsIntDivide(a, b);
    case VbsOp::Mod: return VbsMod(a, b);
    case VbsOp::Power: return VbsPower(a, b);
    case VbsOp::Concat: return VbsConcat(a, b);
    case VbsOp::Is: return CVbsValue::Boolean(VbsIs(a, b));
    case VbsOp::And: return VbsLogical(VbsLogic::And, a, b);
    case VbsOp::Or: return VbsLogical(VbsLogic::Or, a, b);
    case VbsOp::Xor: return VbsLogical(VbsLogic::Xor, a, b);
    case VbsOp::Eqv: return VbsLogical(VbsLogic::Eqv, a, b);
    case VbsOp::Imp: return VbsLogical(VbsLogic::Imp, a, b);
    default: break;
    }
    const int c = VbsCompare(a, b);
    if (c == 2)
        return CVbsValue::Null();
    switch (e.op) {
    case VbsOp::Equal: return CVbsValue::Boolean(c == 0);
    case VbsOp::NotEqual: return CVbsValue::Boolean(c != 0);
    case VbsOp::Less: return CVbsValue::Boolean(c < 0);
    case VbsOp::Greater: return CVbsValue::Boolean(c > 0);
    case VbsOp::LessEqual: return CVbsValue::Boolean(c <= 0);
    case VbsOp::GreaterEqual: return CVbsValue::Boolean(c >= 0);
    default: return CVbsValue();
    }
}

CVbsValue CVbsInterpreter::EvalName(VbsExpr& e)
{
    std::vector<std::unique_ptr<VbsExpr>> none;
    switch (e.binding.kind) {
    case VbsBindingKind::Global:
    case VbsBindingKind::Local: return *VariableSlot(e.binding);
    case VbsBindingKind::Procedure:
        return CallProcedure(*m_program->procedures[static_cast<std::size_t>(e.binding.index)], none, e);
    case VbsBindingKind::Builtin: return CallBuiltin(e.binding.index, none, e);
    case VbsBindingKind::ErrObject: return CVbsValue::Object(m_err);
    case VbsBindingKind::Unresolved: break;
    }
    VbsRaise(kVbsErrUndefined, e.name);
}

void CVbsInterpreter::EvalArgs(std::vector<std::unique_ptr<VbsExpr>>& args, std::vector<CVbsValue>& out)
{
    out.clear();
    out.reserve(args.size());
    for (auto& a : args)
        out.push_back(Eval(*a));
}

CVbsValue CVbsInterpreter::CallBuiltin(int index, std::vector<std::unique_ptr<VbsExpr>>& args, const VbsExpr& site)
{
    const VbsBuiltin& b = VbsBuiltinAt(index);
    std::vector<CVbsValue> values;
    EvalArgs(args, values);
    // Trailing omitted arguments count as not given.
    while (!values.empty() && values.back().type == VbsType::Missing)
        values.pop_back();
    const int n = static_cast<int>(values.size());
    if (n < b.minArgs || n > b.maxArgs)
        VbsRaise(kVbsErrWrongArguments, b.name);
    for (int k = 0; k < b.minArgs; ++k)
        if (values[static_cast<std::size_t>(k)].type == VbsType::Missing)
            VbsRaise(kVbsErrWrongArguments, b.name);
    CVbsValue result;
    try {
        b.function(*this, values, result);
    } catch (CVbsError& e) {
        VbsLocate(e, site);
        throw;
    }
    return result;
}

CVbsValue CVbsInterpreter::CallProcedure(VbsProcedure& p, std::vector<std::unique_ptr<VbsExpr>>& args,
                                         const VbsExpr& site)
{
    if (args.size() != p.params.size())
        VbsRaise(kVbsErrWrongArguments, p.name);
    // Calls nest as deep as the language allows and the thread's stack bears.
    const char here = 0;
    if (m_callDepth >= kMaxCallDepth || (m_stackLimit && &here < m_stackLimit))
        VbsRaise(kVbsErrOutOfStack, p.name);
    Frame frame;
    const VbsUnlockOnExit unlock{frame.locked};
    frame.procedure = &p;
    frame.storage.resize(static_cast<std::size_t>(p.frameSize));
    frame.slotRefs.resize(static_cast<std::size_t>(p.frameSize));
    for (std::size_t k = 0; k < frame.storage.size(); ++k)
        frame.slotRefs[k] = &frame.storage[k];
    // The arguments are evaluated in the caller's frame.
    for (std::size_t k = 0; k < p.params.size(); ++k) {
        VbsExpr& a = *args[k];
        if (a.kind == VbsExprKind::Missing)
            VbsRaise(kVbsErrWrongArguments, p.name);
        if (p.params[k].byRef) {
            if (a.kind == VbsExprKind::Name &&
                (a.binding.kind == VbsBindingKind::Local || a.binding.kind == VbsBindingKind::Global)) {
                frame.slotRefs[k] = VariableSlot(a.binding);
                continue;
            }
            if (a.kind == VbsExprKind::Call && a.left->kind == VbsExprKind::Name &&
                (a.left->binding.kind == VbsBindingKind::Local || a.left->binding.kind == VbsBindingKind::Global)) {
                CVbsValue* holder = VariableSlot(a.left->binding);
                if (holder->type == VbsType::Array && holder->array) {
                    std::shared_ptr<CVbsArray> array = holder->array;
                    CVbsValue& element = ArrayElement(*array, a.args);
                    frame.locked.push_back(array);
                    ++array->locks;
                    frame.slotRefs[k] = &element;
                    continue;
                }
            }
        }
        frame.storage[k] = VbsCopy(Eval(a));
    }
    FrameScope scope(*this, frame);
    (void)site;
    VbsMakeDeclaredArrays(p.arrays, frame.slotRefs);
    ExecBlock(p.body);
    if (p.isFunction)
        return std::move(frame.storage[static_cast<std::size_t>(p.resultSlot)]);
    return CVbsValue();
}

CVbsValue& CVbsInterpreter::ArrayElement(CVbsArray& a, std::vector<std::unique_ptr<VbsExpr>>& args)
{
    std::int32_t small[4];
    std::vector<std::int32_t> many;
    std::int32_t* indices = small;
    if (args.size() > 4) {
        many.resize(args.size());
        indices = many.data();
    }
    for (std::size_t k = 0; k < args.size(); ++k) {
        CVbsValue temp;
        if (args[k]->kind == VbsExprKind::Missing)
            VbsRaise(kVbsErrSubscript);
        indices[k] = VbsToLong(EvalRef(*args[k], temp));
    }
    const std::ptrdiff_t flat = a.FlatIndex(indices, args.size());
    if (flat < 0)
        VbsRaise(kVbsErrSubscript);
    return a.items[static_cast<std::size_t>(flat)];
}

CVbsValue CVbsInterpreter::Apply(const CVbsValue& v, std::vector<std::unique_ptr<VbsExpr>>& args, const VbsExpr& site)
{
    if (v.type == VbsType::Array && v.array) {
        if (args.empty())
            return v;
        std::shared_ptr<CVbsArray> keep = v.array;
        return ArrayElement(*keep, args);
    }
    if (v.type == VbsType::Object) {
        if (!v.object)
            VbsRaise(kVbsErrObjectNotSet, SiteName(site));
        const int member = v.object->DefaultMember();
        if (member < 0)
            VbsRaise(kVbsErrNoMember, SiteName(site));
        std::vector<CVbsValue> values;
        EvalArgs(args, values);
        CVbsValue result;
        v.object->Invoke(member, VbsInvoke::Get, values, result);
        return result;
    }
    if (args.empty())
        return v;
    VbsRaise(kVbsErrTypeMismatch, SiteName(site));
}

CVbsValue CVbsInterpreter::EvalCall(VbsExpr& call, bool statement)
{
    VbsExpr& callee = *call.left;
    if (callee.kind == VbsExprKind::Name) {
        switch (callee.binding.kind) {
        case VbsBindingKind::Procedure:
            return CallProcedure(*m_program->procedures[static_cast<std::size_t>(callee.binding.index)], call.args,
                                 callee);
        case VbsBindingKind::Builtin: return CallBuiltin(callee.binding.index, call.args, callee);
        case VbsBindingKind::ErrObject: {
            CVbsValue err = CVbsValue::Object(m_err);
            if (call.args.empty() && statement)
                return err;
            return Apply(err, call.args, callee);
        }
        case VbsBindingKind::Local:
        case VbsBindingKind::Global: {
            // F(...) inside Function F calls it again.
            if (callee.binding.isResult && m_frame->procedure)
                return CallProcedure(*m_frame->procedure, call.args, callee);
            const CVbsValue* slot = VariableSlot(callee.binding);
            if (slot->type == VbsType::Array && slot->array && !call.args.empty()) {
                const std::shared_ptr<CVbsArray> keep = slot->array;
                return ArrayElement(*keep, call.args);
            }
            if (statement && slot->type != VbsType::Object)
                VbsRaise(kVbsErrTypeMismatch, callee.name);
            // A copy holds the object while the arguments are evaluated.
            const CVbsValue holder = *slot;
            return Apply(holder, call.args, callee);
        }
        case VbsBindingKind::Unresolved: VbsRaise(kVbsErrUndefined, callee.name);
        }
    }
    if (callee.kind == VbsExprKind::Member) {
        CVbsValue temp;
        const CVbsValue& base = EvalRef(*callee.left, temp);
        const CVbsValue holder = base; // the object stays alive while its member runs
        std::vector<CVbsValue> args;
        EvalArgs(call.args, args);
        try {
            return InvokeMember(holder, callee, VbsInvoke::Get, args);
        } catch (CVbsError& e) {
            VbsLocate(e, callee);
            throw;
        }
    }
    const CVbsValue v = Eval(callee);
    return Apply(v, call.args, callee);
}

CVbsValue CVbsInterpreter::InvokeMember(const CVbsValue& object, VbsExpr& site, VbsInvoke kind,
                                        std::vector<CVbsValue>& args)
{
    if (object.type != VbsType::Object)
        VbsRaise(kVbsErrObjectRequired, SiteName(*site.left));
    if (!object.object)
        VbsRaise(kVbsErrObjectNotSet, SiteName(*site.left));
    CVbsObject& o = *object.object;
    const void* tag = o.MemberTag();
    int member = site.cacheMember;
    if (site.cacheTag != tag) {
        member = o.FindMember(site.upper);
        if (member < 0)
            VbsRaise(kVbsErrNoMember, SiteName(site));
        site.cacheTag = tag;
        site.cacheMember = member;
    }
    CVbsValue result;
    o.Invoke(member, kind, args, result);
    return result;
}

void CVbsInterpreter::StoreVariable(CVbsValue& slot, CVbsValue value)
{
    if (slot.type == VbsType::Array && slot.array && (slot.array->fixed || slot.array->locks > 0))
        VbsRaise(kVbsErrArrayLocked);
    slot = std::move(value);
}

namespace {

// a & b and a + b: the operators that join texts.
bool VbsIsTextJoin(const VbsExpr& e)
{
    return e.kind == VbsExprKind::Binary && (e.op == VbsOp::Concat || e.op == VbsOp::Add);
}

}  // namespace

// A chain of & and + (s & a & b, s + a + b, mixed), left to right as the
// plain evaluation goes, each operator applied before the next piece is
// evaluated. While the value so far is a text, what & or + appends to it is
// collected in `added` (value & added is the chain's value) instead of
// copying the whole text once per operator; a piece that + does not join as
// text (a number, Null, an object) gets the plain operator. A failing piece
// or operator is located where the plain evaluation locates it.
void CVbsInterpreter::EvalJoin(VbsExpr& e, CVbsValue& value, std::string& added)
{
    try {
        if (VbsIsTextJoin(*e.left)) {
            EvalJoin(*e.left, value, added);
        } else {
            value = Eval(*e.left);
            added.clear();
        }
        CVbsValue temp;
        const CVbsValue& piece = EvalRef(*e.right, temp);
        if (value.type == VbsType::String &&
            (e.op == VbsOp::Concat || piece.type == VbsType::String || piece.type == VbsType::Empty)) {
            VbsAppendConcat(added, piece);
            if (value.Str().size() + added.size() > kVbsMaxText)
                VbsRaise(kVbsErrOutOfMemory);
            return;
        }
        VbsAppendText(value, added);
        added.clear();
        value = e.op == VbsOp::Concat ? VbsConcat(value, piece) : VbsAdd(value, piece);
    } catch (CVbsError& err) {
        VbsLocate(err, e);
        throw;
    }
}

// Stores the text value & added into a variable or an element of an array
// variable; false, with nothing evaluated, for any other target. Where the
// target still holds the very text the value began with (s = s & ..., also
// after a procedure called by a piece changed other variables), the pieces
// are appended to the target's own text, which grows geometrically: copied
// only when another value shares it. Anywhere else the value is stored as
// the plain assignment stores it. Texts are shared only while none changes,
// so the same text is the same bytes.
bool CVbsInterpreter::StoreJoined(VbsExpr& target, CVbsValue& value, const std::string& added)
{
    const auto isVariable = [](const VbsExpr& e) {
        return e.kind == VbsExprKind::Name &&
               (e.binding.kind == VbsBindingKind::Local || e.binding.kind == VbsBindingKind::Global);
    };
    CVbsValue* place = nullptr;
    std::shared_ptr<CVbsArray> keep;
    if (isVariable(target)) {
        place = VariableSlot(target.binding);
    } else if (target.kind == VbsExprKind::Call && isVariable(*target.left)) {
        const CVbsValue* slot = VariableSlot(target.left->binding);
        if (slot->type != VbsType::Array || !slot->array)
            return false;
        keep = slot->array;
        place = &ArrayElement(*keep, target.args);
    } else {
        return false;
    }
    if (place->type == VbsType::String && place->text && place->text == value.text) {
        value = CVbsValue();
        VbsAppendText(*place, added);
        return true;
    }
    VbsAppendText(value, added);
    if (keep)
        *place = std::move(value);
    else
        StoreVariable(*place, std::move(value));
    return true;
}

void CVbsInterpreter::Assign(VbsExpr& target, VbsExpr& valueExpr, bool isSet)
{
    CVbsValue value;
    if (!isSet && VbsIsTextJoin(valueExpr)) {
        std::string added;
        EvalJoin(valueExpr, value, added);
        if (value.type == VbsType::String && StoreJoined(target, value, added))
            return;
        VbsAppendText(value, added);
    } else {
        value = Eval(valueExpr);
    }
    if (isSet) {
        if (value.type != VbsType::Object)
            VbsRaise(kVbsErrObjectRequired, SiteName(valueExpr));
    } else if (value.type == VbsType::Object) {
        try {
            value = VbsDefaultValue(value);
        } catch (CVbsError& e) {
            VbsLocate(e, valueExpr);
            throw;
        }
    } else if (value.type == VbsType::Missing) {
        VbsRaise(kVbsErrTypeMismatch);
    }
    // Arrays are values: the one assigned is a copy (a text is moved).
    if (value.type == VbsType::Array)
        value = VbsCopy(value);
    const VbsInvoke putKind = isSet ? VbsInvoke::PutRef : VbsInvoke::Put;
    switch (target.kind) {
    case VbsExprKind::Name:
        StoreVariable(*VariableSlot(target.binding), std::move(value));
        return;
    case VbsExprKind::Member: {
        CVbsValue temp;
        const CVbsValue base = EvalRef(*target.left, temp);
        std::vector<CVbsValue> args;
        args.push_back(std::move(value));
        InvokeMember(base, target, putKind, args);
        return;
    }
    case VbsExprKind::Call: {
        VbsExpr& callee = *target.left;
        if (callee.kind == VbsExprKind::Member) {
            CVbsValue temp;
            const CVbsValue base = EvalRef(*callee.left, temp);
            std::vector<CVbsValue> args;
            EvalArgs(target.args, args);
            args.push_back(std::move(value));
            InvokeMember(base, callee, putKind, args);
            return;
        }
        CVbsValue holder;
        if (callee.kind == VbsExprKind::Name &&
            (callee.binding.kind == VbsBindingKind::Local || callee.binding.kind == VbsBindingKind::Global)) {
            CVbsValue* slot = VariableSlot(callee.binding);
            if (slot->type == VbsType::Array && slot->array) {
                std::shared_ptr<CVbsArray> keep = slot->array;
                ArrayElement(*keep, target.args) = std::move(value);
                return;
            }
            holder = *slot;
        } else {
            holder = Eval(callee);
        }
        if (holder.type == VbsType::Array && holder.array) {
            std::shared_ptr<CVbsArray> keep = holder.array;
            ArrayElement(*keep, target.args) = std::move(value);
            return;
        }
        if (holder.type != VbsType::Object)
            VbsRaise(kVbsErrTypeMismatch, SiteName(callee));
        if (!holder.object)
            VbsRaise(kVbsErrObjectNotSet, SiteName(callee));
        const int member = holder.object->DefaultMember();
        if (member < 0)
            VbsRaise(kVbsErrNoMember, SiteName(callee));
        std::vector<CVbsValue> args;
        EvalArgs(target.args, args);
        args.push_back(std::move(value));
        CVbsValue ignored;
        holder.object->Invoke(member, putKind, args, ignored);
        return;
    }
    default:
        VbsRaise(kVbsErrIllegalAssignment);
    }
}
