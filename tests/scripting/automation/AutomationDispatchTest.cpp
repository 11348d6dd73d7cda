// Calls by member: argument counts, the conversions of automation values to
// parameter types, failures with their messages, the count of calls in
// progress and the module's lock count.
#include "scripting/automation/AutomationDispatch.h"

#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using K = AutomationValue::Kind;

// An object whose one body records what it was given.
class RecordingObject : public CAutomationObject {
public:
    // This object answers Application for itself, yet later tests pass it Document members such as
    // MapThreshold and SaveAs and expect the body to run or the argument checks to decide. They
    // rely on the call path not refusing a member because its interface differs from the object's.
    AutomationInterface Interface() const override { return AutomationInterface::Application; }
    HRESULT Invoke(const AutomationMember&, const std::vector<AutomationValue>& args, AutomationValue& result,
                   std::string& message) override
    {
        // The copy is taken before the failure branch, so a failing body records its arguments
        // too. They are the values after conversion. An empty vector proves that the body never
        // ran only for a member that takes at least one argument.
        seen = args;
        depthInside = AutomationCallDepth();
        // A failing body fills in the message alone and leaves result as it came, so a test can
        // see whether the dispatch clears a result left from an earlier call.
        if (fail) {
            message = "index 0 is not between 1 and 1.";
            return E_INVALIDARG;
        }
        result = AutomationValue::Int(42);
        return S_OK;
    }
    std::vector<AutomationValue> seen;
    // Starts at -1, which is no count of calls, so a body that never ran differs from one that ran
    // at depth 0.
    int depthInside = -1;
    bool fail = false;
};

// Describes a member by hand, with one parameter for each target type that the conversion test
// covers. The name Probe and the parameter names appear in the expected messages, so renaming them
// breaks those texts. Each caller gets its own copy and may change it, as the message box test
// does when it clears params.
AutomationMember ThreeParams()
{
    return {AutomationInterface::Application,
            99,
            "Probe",
            MemberKind::Method,
            {{ValueType::Int32, "n"}, {ValueType::Float, "f"}, {ValueType::String, "s"}},
            ValueType::Int32,
            "pResult"};
}

} // namespace

// Each row goes through CoerceAutomationValue alone, without a member or an object. The result
// code is compared first, then the kind, then the one field that belongs to that kind.
TEST(AutomationDispatchTest, ValuesConvertAsAutomationConvertsThem)
{
    struct Case {
        const char* what;
        AutomationValue in;
        ValueType type;
        HRESULT hr;
        K kind;
        // A double holds each 32-bit integer exactly, so one column can serve both numeric kinds.
        double number;     // Int32 / Double results
        const char* text;  // String results
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. 3e9 is above
    // 2147483647 and overflows, while -2147483648 is still in range. A Float target narrows to
    // single precision but is kept as a double, so 0.1 is expected back as 0.1f, about
    // 0.10000000149.
    const Case cases[] = {
        {"int from int", AutomationValue::Int(-7), ValueType::Int32, S_OK, K::Int32, -7, ""},
        {"2.5 rounds to even", AutomationValue::Double(2.5), ValueType::Int32, S_OK, K::Int32, 2, ""},
        {"3.5 rounds to even", AutomationValue::Double(3.5), ValueType::Int32, S_OK, K::Int32, 4, ""},
        {"-2.5 rounds to even", AutomationValue::Double(-2.5), ValueType::Int32, S_OK, K::Int32, -2, ""},
        {"2.6", AutomationValue::Double(2.6), ValueType::Int32, S_OK, K::Int32, 3, ""},
        {"text with blanks", AutomationValue::String(" 12 "), ValueType::Int32, S_OK, K::Int32, 12, ""},
        {"exponent", AutomationValue::String("1e3"), ValueType::Int32, S_OK, K::Int32, 1000, ""},
        {"hexadecimal", AutomationValue::String("&H10"), ValueType::Int32, S_OK, K::Int32, 16, ""},
        {"not a number", AutomationValue::String("abc"), ValueType::Int32, DISP_E_TYPEMISMATCH, K::Empty, 0, ""},
        {"empty text", AutomationValue::String(""), ValueType::Int32, DISP_E_TYPEMISMATCH, K::Empty, 0, ""},
        {"number and junk", AutomationValue::String("12abc"), ValueType::Int32, DISP_E_TYPEMISMATCH, K::Empty, 0, ""},
        {"true is -1", AutomationValue::Bool(true), ValueType::Int32, S_OK, K::Int32, -1, ""},
        {"empty is 0", AutomationValue(), ValueType::Int32, S_OK, K::Int32, 0, ""},
        {"too big", AutomationValue::Double(3e9), ValueType::Int32, DISP_E_OVERFLOW, K::Empty, 0, ""},
        {"smallest", AutomationValue::Double(-2147483648.0), ValueType::Int32, S_OK, K::Int32, -2147483648.0, ""},
        {"NaN", AutomationValue::Double(nan), ValueType::Int32, DISP_E_TYPEMISMATCH, K::Empty, 0, ""},
        {"array", AutomationValue::Array({}), ValueType::Int32, DISP_E_TYPEMISMATCH, K::Empty, 0, ""},
        {"float from text", AutomationValue::String("0.5"), ValueType::Float, S_OK, K::Double, 0.5, ""},
        {"float from int", AutomationValue::Int(3), ValueType::Float, S_OK, K::Double, 3, ""},
        {"float stays float", AutomationValue::Double(0.1), ValueType::Float, S_OK, K::Double, 0.1f, ""},
        {"float overflow", AutomationValue::Double(1e40), ValueType::Float, DISP_E_OVERFLOW, K::Empty, 0, ""},
        {"text from double", AutomationValue::Double(0.1), ValueType::String, S_OK, K::String, 0, "0.1"},
        {"text from whole double", AutomationValue::Double(3.0), ValueType::String, S_OK, K::String, 0, "3"},
        {"text from int", AutomationValue::Int(7), ValueType::String, S_OK, K::String, 0, "7"},
        {"text from true", AutomationValue::Bool(true), ValueType::String, S_OK, K::String, 0, "True"},
        {"text from empty", AutomationValue(), ValueType::String, S_OK, K::String, 0, ""},
    };
    for (const Case& c : cases) {
        AutomationValue out;
        EXPECT_EQ(CoerceAutomationValue(c.in, c.type, out), c.hr) << c.what;
        // A refused conversion is judged by its code alone; the kind, number and text columns of
        // such a row are fillers that nothing compares.
        if (c.hr != S_OK)
            continue;
        EXPECT_EQ(out.kind, c.kind) << c.what;
        if (c.kind == K::Int32) {
            EXPECT_EQ(out.int32, static_cast<std::int32_t>(c.number)) << c.what;
        } else if (c.kind == K::Double) {
            // The comparison allows 4 units in the last place of a double. The gap between 0.1 and
            // 0.1f is about 1.5e-9, far wider than that, so the row still fails if the narrowing
            // is dropped.
            EXPECT_DOUBLE_EQ(out.number, c.number) << c.what;
        } else if (c.kind == K::String) {
            EXPECT_EQ(out.text, c.text) << c.what;
        }
    }
}

// One object, result and message serve the whole test, so the order of the steps matters: the
// refused calls come first, while seen is still empty, then a call that succeeds, then one whose
// body fails.
TEST(AutomationDispatchTest, InvokeChecksCountsConvertsAndReportsFailures)
{
    RecordingObject object;
    const AutomationMember member = ThreeParams();
    AutomationValue result;
    std::string message;

    // Too few arguments and too many have different codes: one argument for three parameters gives
    // DISP_E_PARAMNOTOPTIONAL, four give DISP_E_BADPARAMCOUNT.
    EXPECT_EQ(InvokeAutomationMember(object, member, {AutomationValue::Int(1)}, result, &message),
              DISP_E_PARAMNOTOPTIONAL);
    EXPECT_EQ(message, "Probe: expects 3 argument(s), got 1.");
    const std::vector<AutomationValue> four(4, AutomationValue::Int(1));
    EXPECT_EQ(InvokeAutomationMember(object, member, four, result, &message), DISP_E_BADPARAMCOUNT);
    // The first argument is good and the second cannot become a float, so the message has to say
    // 2: it counts arguments from 1 and adds the parameter's name and type.
    EXPECT_EQ(InvokeAutomationMember(object, member,
                                     {AutomationValue::Int(1), AutomationValue::String("x"), AutomationValue::Int(1)},
                                     result, &message),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(message, "Probe: argument 2 (f) must be float: Type mismatch.");
    EXPECT_TRUE(object.seen.empty()); // the body never ran

    // Each argument has another kind than its parameter: the text "5" becomes the integer 5, the
    // integer 2 a double and the double 1.5 the text "1.5". The body must see the converted
    // values, not those the caller gave.
    EXPECT_EQ(InvokeAutomationMember(object, member,
                                     {AutomationValue::String("5"), AutomationValue::Int(2), AutomationValue::Double(1.5)},
                                     result, &message),
              S_OK);
    // Fatal, because the lines below index into the vector.
    ASSERT_EQ(object.seen.size(), 3u);
    EXPECT_EQ(object.seen[0].kind, K::Int32);
    EXPECT_EQ(object.seen[0].int32, 5);
    EXPECT_EQ(object.seen[1].kind, K::Double);
    EXPECT_EQ(object.seen[2].text, "1.5");
    EXPECT_EQ(result.int32, 42);
    // The count is 1 while the body runs and 0 once the call has returned, so the dispatch raises
    // and lowers it around the body.
    EXPECT_EQ(object.depthInside, 1);
    EXPECT_EQ(AutomationCallDepth(), 0);

    object.fail = true;
    // An empty value converts to an empty string, so these three arguments pass the checks and the
    // failure can only come from the body.
    const std::vector<AutomationValue> good = {AutomationValue::Int(0), AutomationValue::Int(0), AutomationValue()};
    EXPECT_EQ(InvokeAutomationMember(object, member, good, result, &message), E_INVALIDARG);
    EXPECT_EQ(message, "Probe: index 0 is not between 1 and 1.");
    // result still held 42 from the call before and the failing body did not touch it, so the
    // dispatch itself must have emptied it.
    EXPECT_EQ(result.kind, K::Empty);
    EXPECT_EQ(AutomationCallDepth(), 0);
}

// A float that is not a finite number, and a number out of its member's
// bounds, are refused before the member runs; the message shows the value the
// caller gave and the range.
TEST(AutomationDispatchTest, NumbersNotFiniteOrOutOfBoundsAreRefusedWithTheValueGiven)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const AutomationMember probe = ThreeParams();
    const AutomationMember* threshold =
        FindAutomationMember(AutomationInterface::Document, "MapThreshold", MemberKind::PropertyPut);
    const AutomationMember* create =
        FindAutomationMember(AutomationInterface::Application, "CreateProjectVMR", MemberKind::Method);
    // Fatal, because the rows keep these pointers and the loop dereferences them.
    ASSERT_TRUE(threshold && create);
    // Builds the seven arguments of CreateProjectVMR and varies only the two under test; the
    // others stay at values that the accepted rows show to be good.
    const auto creation = [](std::int32_t slices, std::int32_t xRes) {
        return std::vector<AutomationValue>{AutomationValue::String("DICOM"), AutomationValue::String("a.dcm"),
                                            AutomationValue::Int(slices),     AutomationValue::Int(0),
                                            AutomationValue::Int(xRes),       AutomationValue::Int(64),
                                            AutomationValue::Int(2)};
    };
    struct Case {
        const AutomationMember* member;
        std::vector<AutomationValue> args;
        HRESULT hr;
        const char* message;  // nullptr: the body runs
    };
    // NaN and the infinities give E_INVALIDARG, but 1e300 is finite and merely beyond the largest
    // float, about 3.4e38, so it gives DISP_E_OVERFLOW. Both ends of a range belong to it: 256
    // slices and an x_res of 16384 pass, -1 and 16385 do not. A property's message says "the
    // value", a method's names the parameter.
    const Case cases[] = {
        {threshold, {AutomationValue::Double(nan)}, E_INVALIDARG, "MapThreshold: the value is NaN; it must be a finite number."},
        {threshold, {AutomationValue::Double(inf)}, E_INVALIDARG,
         "MapThreshold: the value is Infinity; it must be a finite number."},
        {threshold, {AutomationValue::Double(-inf)}, E_INVALIDARG,
         "MapThreshold: the value is -Infinity; it must be a finite number."},
        {threshold, {AutomationValue::Double(1e300)}, DISP_E_OVERFLOW,
         "MapThreshold: argument 1 (newVal) must be float: Out of present range. (1e+300)"},
        {threshold, {AutomationValue::Double(-3.5)}, S_OK, nullptr},
        {&probe, {AutomationValue::Int(1), AutomationValue::Double(nan), AutomationValue::String("s")}, E_INVALIDARG,
         "Probe: f is NaN; it must be a finite number."},
        {create, creation(2147483647, 64), E_INVALIDARG,
         "CreateProjectVMR: NrOfSlices is 2147483647; it must be from 0 to 256 (0: as the first file's header says)."},
        {create, creation(-1, 64), E_INVALIDARG,
         "CreateProjectVMR: NrOfSlices is -1; it must be from 0 to 256 (0: as the first file's header says)."},
        {create, creation(256, 16385), E_INVALIDARG,
         "CreateProjectVMR: x_res is 16385; it must be from 0 to 16384 (0: as the first file's header says)."},
        {create, creation(0, 0), S_OK, nullptr},
        {create, creation(256, 16384), S_OK, nullptr},
    };
    for (const Case& c : cases) {
        // A new object for each row keeps seen empty until this row's body runs; a shared one
        // would still hold the arguments of an earlier accepted row.
        RecordingObject object;
        AutomationValue result;
        std::string message;
        SCOPED_TRACE(c.member->name);
        EXPECT_EQ(InvokeAutomationMember(object, *c.member, c.args, result, &message), c.hr) << message;
        if (c.message) {
            EXPECT_EQ(message, c.message);
            EXPECT_TRUE(object.seen.empty());  // the body never ran
        } else {
            EXPECT_EQ(object.seen.size(), c.args.size());
        }
    }
}

// A member whose work says why it failed in a box: the failure's message
// carries the box's text for a caller that does not see it.
TEST(AutomationDispatchTest, AFailureCarriesTheProblemItsWorkShowed)
{
    // Shows its boxes in order from inside the body, then returns the reason and code it was
    // given, so each row can play a member whose work reports through message boxes.
    class ShowingObject : public CAutomationObject {
    public:
        AutomationInterface Interface() const override { return AutomationInterface::Application; }
        HRESULT Invoke(const AutomationMember&, const std::vector<AutomationValue>&, AutomationValue& result,
                       std::string& message) override
        {
            for (const auto& [text, type] : boxes)
                GyMessageBox(text, type);
            result = AutomationValue::Int(1);
            // This assignment happens on success too. The success row expects the caller's string
            // to stay "untouched" although an empty reason is assigned here, so the body's message
            // cannot be the caller's own string.
            message = reason;
            return hr;
        }
        std::vector<std::pair<std::string, unsigned>> boxes;
        std::string reason;
        HRESULT hr = S_OK;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, unsigned>> boxes;
        const char* reason;
        HRESULT hr;
        const char* message;  // after the call
    };
    const std::string error = "ERROR: Could not open file \"/data/run1.fmr\".";
    // A box counts as a problem by its ERROR or WARNING prefix or by its error icon. The last
    // problem wins, even over a later plain report; without one, the last plain report is carried,
    // and an INFO text is not. Blanks around the text are trimmed, and a text that the reason
    // already gives is not added twice.
    const Case cases[] = {
        {"failed after an error box", {{"INFO: reading", MB_OK}, {error, MB_OK}}, "did not succeed.", E_FAIL,
         "Probe: did not succeed. ERROR: Could not open file \"/data/run1.fmr\"."},
        {"the last of two problems", {{"WARNING: first", MB_OK}, {"Bad header.", MB_OK | MB_ICONERROR}},
         "did not succeed.", E_FAIL, "Probe: did not succeed. Bad header."},
        {"failed without a reason of its own", {{error, MB_OK}}, "", E_FAIL,
         "Probe: ERROR: Could not open file \"/data/run1.fmr\"."},
        {"the reason already names it", {{"WARNING: no mesh", MB_OK}}, "WARNING: no mesh", E_FAIL,
         "Probe: WARNING: no mesh"},
        {"only information shown", {{"INFO: nothing to do", MB_OK | MB_ICONINFORMATION}}, "did not succeed.", E_FAIL,
         "Probe: did not succeed."},
        // Why: the older failure reports, with neither icon nor prefix, were
        // not carried: a reconstruction over its limit gave the script only
        // "did not succeed.".
        {"failed after a report without icon or prefix", {{"Saved.", MB_OK}, {"Too many vertices!", MB_OK}},
         "did not succeed.", E_FAIL, "Probe: did not succeed. Too many vertices!"},
        {"a problem outweighs a later report", {{error, MB_OK}, {"Saved.", MB_OK}}, "did not succeed.", E_FAIL,
         "Probe: did not succeed. ERROR: Could not open file \"/data/run1.fmr\"."},
        {"an error box, then success", {{error, MB_OK}}, "", S_OK, "untouched"},
        // A text that begins with a blank (the refusal of a VTC box that does not fit the volume).
        {"an error whose text begins with a blank",
         {{" ERROR: VTC file position (59-196  57-230  52-171) does not fit in VMR file (0-99  0-99  0-99). ", MB_OK}},
         "did not succeed.", E_FAIL,
         "Probe: did not succeed. ERROR: VTC file position (59-196  57-230  52-171) does not fit in VMR file (0-99  "
         "0-99  0-99)."},
    };
    // Declared outside the loop, so its count runs over all the rows.
    MessageRecorder rec;
    for (const Case& c : cases) {
        ShowingObject object;
        object.boxes = c.boxes;
        object.reason = c.reason;
        object.hr = c.hr;
        AutomationMember member = ThreeParams();
        // Without parameters the empty argument list below passes the count check and the body is
        // reached.
        member.params.clear();
        AutomationValue result;
        std::string message = "untouched";
        EXPECT_EQ(InvokeAutomationMember(object, member, {}, result, &message), c.hr) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
    }
    // The sum of the boxes in the rows above, 2+2+1+1+1+2+2+1+1. A row added or removed changes
    // this number.
    EXPECT_EQ(rec.Count(), 13u);  // every box was shown as before
}

TEST(AutomationDispatchTest, ObjectsHoldTheModuleLockWhileTheyLive)
{
    // Counts are compared with this starting value, not with 0, so locks already held elsewhere in
    // the process do not disturb the test.
    const long before = ModuleLockCount();
    {
        auto a = std::make_shared<RecordingObject>();
        auto b = std::make_shared<RecordingObject>();
        EXPECT_EQ(ModuleLockCount(), before + 2);
        // The value shares ownership of the object, so resetting a drops one reference and the
        // object lives on until held leaves the scope.
        AutomationValue held = AutomationValue::Object(a);
        a.reset();
        EXPECT_EQ(ModuleLockCount(), before + 2); // the value still holds it
    }
    EXPECT_EQ(ModuleLockCount(), before);
    // Reaching 0 ends nothing: the count just goes on.
    EXPECT_EQ(ModuleLock(), before + 1);
    // Pairs with the ModuleLock call above, so the count is left as the test found it. Both
    // functions return the count after their change.
    EXPECT_EQ(ModuleUnlock(), before);
}

// A code is written as 0x and eight hexadecimal digits with capital letters, and a code without a
// known text gives an empty string, not an error.
TEST(AutomationDispatchTest, ResultCodesHaveTextsAndBusNames)
{
    EXPECT_EQ(FormatResult(E_INVALIDARG), "0x80070057");
    EXPECT_EQ(FormatResult(CO_E_CLASSSTRING), "0x800401F3");
    EXPECT_EQ(ResultText(E_INVALIDARG), "The parameter is incorrect.");
    EXPECT_EQ(ResultText(static_cast<HRESULT>(0x80001234u)), "");
    struct Case {
        HRESULT hr;
        const char* name;
    };
    // Wrong types and wrong counts, the DISP_E codes here, map to the standard D-Bus name for
    // invalid arguments. E_INVALIDARG, which a body or a range check returns, has a name of the
    // program's own, so a caller on the bus can tell the two apart.
    const Case cases[] = {
        {E_INVALIDARG, "com.sulcanet.Gyrolux.Error.InvalidArg"},
        {E_UNEXPECTED, "com.sulcanet.Gyrolux.Error.Unexpected"},
        {RPC_E_CALL_REJECTED, "com.sulcanet.Gyrolux.Error.Busy"},
        {E_NOTIMPL, "com.sulcanet.Gyrolux.Error.NotAvailable"},
        {E_FAIL, "com.sulcanet.Gyrolux.Error.Failed"},
        {DISP_E_TYPEMISMATCH, "org.freedesktop.DBus.Error.InvalidArgs"},
        {DISP_E_BADPARAMCOUNT, "org.freedesktop.DBus.Error.InvalidArgs"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BusErrorName(c.hr), c.name) << FormatResult(c.hr);
}

// A file name that holds U+FFFD (what GetCurrentFolder gives in a folder whose
// name is not UTF-8, read as text) would name another file than the one the
// folder holds: it is refused before the member runs, with the name; other
// texts, and file names of any other UTF-8 letters, reach the member.
TEST(AutomationDispatchTest, FileNamesMarkedAsNotUtf8AreRefusedBeforeTheMemberRuns)
{
    const AutomationMember* open =
        FindAutomationMember(AutomationInterface::Application, "OpenDocument", MemberKind::Method);
    const AutomationMember* saveAs = FindAutomationMember(AutomationInterface::Document, "SaveAs", MemberKind::Method);
    const AutomationMember* condition =
        FindAutomationMember(AutomationInterface::Document, "AddCondition", MemberKind::Method);
    ASSERT_TRUE(open && saveAs && condition);
    struct Case {
        const AutomationMember* member;
        std::string text;
        bool refused;
    };
    // The three escaped bytes are U+FFFD in UTF-8. A hexadecimal escape runs on for as long as
    // hexadecimal digits follow, so the character after the last one must not be such a digit;
    // here it is a slash.
    const std::string marked = "/data/Studie \xEF\xBF\xBD/run1.fmr";
    // The last row passes the same marker that the first two are refused for, so the check depends
    // on the parameter being a file name and not on the text alone. The third row shows that
    // quotes, a backslash and letters of two and three bytes do not trigger it.
    const Case cases[] = {
        {open, marked, true},
        {saveAs, marked, true},
        {open, "/data/Studie \xC3\xA9 \xE8\x84\x91 \"A\" a\\b/run1.fmr", false},
        {condition, "cond \xEF\xBF\xBD", false},  // a name, not a file's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member->name + ": " + c.text);
        RecordingObject object;
        AutomationValue result;
        std::string message;
        const HRESULT hr = InvokeAutomationMember(object, *c.member, {AutomationValue::String(c.text)}, result, &message);
        // A row that should pass but fails with another code would slip through here, since both
        // sides would be false; the size check below catches it, because seen would then be empty.
        EXPECT_EQ(hr == E_INVALIDARG && object.seen.empty(), c.refused) << message;
        if (c.refused) {
            // Looks for the name and the word UTF-8 only, so the rest of the sentence may be
            // reworded without breaking the test.
            EXPECT_NE(message.find(c.text), std::string::npos) << message;
            EXPECT_NE(message.find("UTF-8"), std::string::npos) << message;
        } else {
            ASSERT_EQ(object.seen.size(), 1u);
            EXPECT_EQ(object.seen[0].text, c.text);
        }
    }
}
