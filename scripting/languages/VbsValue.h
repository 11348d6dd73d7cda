#pragma once
// The values of the program's VBScript: variants of the language's subtypes
// (Empty, Null, Boolean, Byte, Integer, Long, Single, Double, Date, String,
// Object, arrays), the objects a script reaches (by member name, case folded),
// the language's run-time errors, and the coercions and operators with the
// language's rules ("1" + 1 is 2, "1" & 1 is "11", 7 \ 2 is 3, Integer
// arithmetic that overflows goes on in Long, then Double).
//
// Numbers are written and read in the C format (a decimal point, whatever the
// user's locale); dates are written as "yyyy-mm-dd hh:mm:ss" and read in that
// form or as "m/d/yyyy" with a time "h:mm[:ss] [AM|PM]".

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Subtypes, numbered as VarType reports them (Array and Missing are the
// engine's own: an array of variants, an omitted argument).
enum class VbsType : std::uint8_t {
    Empty = 0,
    Null = 1,
    Integer = 2,
    Long = 3,
    Single = 4,
    Double = 5,
    Date = 7,
    String = 8,
    Object = 9,
    Boolean = 11,
    Byte = 17,
    Array = 27,
    Missing = 28,
};

class CVbsObject;
struct CVbsArray;

// The bytes of a text (UTF-8, or any bytes an automation call handed over)
// and what has been counted of its characters. The values that hold one text
// share it: copying a String value copies no bytes, and a text that more than
// one value holds is copied before it changes (VbsAppendText). Only an append
// changes a text, so what was counted of it stays true, and Length and
// ByteOffset count only what was appended since they last looked.
class CVbsText {
public:
    CVbsText() = default;
    explicit CVbsText(std::string bytes) : m_bytes(std::move(bytes)) {}

    const std::string& Bytes() const { return m_bytes; }
    // The number of characters (bytes that do not continue a UTF-8 sequence,
    // as VbsLength counts them).
    std::size_t Length() const;
    // The byte offset of the character index (0-based; the size when beyond),
    // as VbsByteOffset finds it.
    std::size_t ByteOffset(std::size_t index) const;

private:
    // Only VbsAppendText changes a text, in place only while one value holds it.
    friend void VbsAppendText(struct CVbsValue& v, std::string_view more);
    void Append(std::string_view more) { m_bytes += more; }
    // A new text of these bytes and more, with what was counted of these.
    std::shared_ptr<CVbsText> Extended(std::string_view more) const;
    // Counts the characters of the bytes not yet counted.
    void Count() const;

    std::string m_bytes;
    mutable std::size_t m_countedBytes = 0;
    mutable std::size_t m_countedChars = 0;
    // The byte offsets of characters 0, kMark, 2 kMark, ... among those
    // counted (none for a text beyond 4 GiB), from which ByteOffset counts on;
    // while every byte counted is a character, a character's index is its
    // offset.
    static constexpr std::size_t kMark = 64;
    mutable std::vector<std::uint32_t> m_marks;
};

struct CVbsValue {
    VbsType type = VbsType::Empty;
    std::int32_t i = 0;   // Boolean (0 or -1), Byte, Integer, Long
    double d = 0.0;       // Single, Double, Date
    std::shared_ptr<CVbsText> text;     // String; null is ""
    std::shared_ptr<CVbsObject> object; // Object; null is Nothing
    std::shared_ptr<CVbsArray> array;   // Array

    // The bytes of a String value ("" for any other).
    const std::string& Str() const;

    static CVbsValue Null();
    static CVbsValue Missing();
    static CVbsValue Boolean(bool b);
    static CVbsValue Byte(std::int32_t v);
    static CVbsValue Integer(std::int32_t v);
    static CVbsValue Long(std::int32_t v);
    static CVbsValue Single(double v);
    static CVbsValue Double(double v);
    static CVbsValue Date(double v);
    static CVbsValue String(std::string v);
    static CVbsValue Object(std::shared_ptr<CVbsObject> o);
    static CVbsValue Nothing();
    static CVbsValue Array(std::shared_ptr<CVbsArray> a);

    bool IsNumeric() const
    {
        return type == VbsType::Integer || type == VbsType::Long || type == VbsType::Single ||
               type == VbsType::Double || type == VbsType::Byte || type == VbsType::Boolean || type == VbsType::Date;
    }
    bool IsObject() const { return type == VbsType::Object; }
    bool IsNothing() const { return type == VbsType::Object && !object; }
};

// An array of variants; lower bounds are 0. The first index runs fastest, so
// that ReDim Preserve of the last dimension keeps the elements where they are.
struct CVbsArray {
    std::vector<std::int32_t> upper; // upper bound per dimension; none: not yet dimensioned
    std::vector<CVbsValue> items;
    bool fixed = false;              // declared with its size (Dim a(3)): ReDim refuses it
    int locks = 0;                   // elements passed by reference or iterated: ReDim and Erase refuse it

    // A deep copy (arrays are values in VBScript); error 28 when arrays are
    // nested kVbsMaxNesting deep (nesting: the depth of this array).
    std::shared_ptr<CVbsArray> Clone(int nesting = 0) const;
    // The flat index of the indices; -1 when one is out of range or their
    // number is not the array's.
    std::ptrdiff_t FlatIndex(const std::int32_t* indices, std::size_t count) const;
};

// A run-time error: its number (the language's, 5, 9, 13, ..., or an
// automation result code), its text and where it happened (0-based; -1 until
// the statement that failed is known).
struct CVbsError {
    std::int32_t number = 0;
    std::string description;
    std::string source;
    int line = -1;
    int column = -1;
};

// The language's error numbers.
enum : std::int32_t {
    kVbsErrInvalidCall = 5,
    kVbsErrOverflow = 6,
    kVbsErrOutOfMemory = 7,
    kVbsErrSubscript = 9,
    kVbsErrArrayLocked = 10,
    kVbsErrDivisionByZero = 11,
    kVbsErrTypeMismatch = 13,
    kVbsErrOutOfStack = 28,
    kVbsErrObjectNotSet = 91,
    kVbsErrInvalidNull = 94,
    kVbsErrObjectRequired = 424,
    kVbsErrCannotCreate = 429,
    kVbsErrNoMember = 438,
    kVbsErrWrongArguments = 450,
    kVbsErrNotCollection = 451,
    kVbsErrUndefined = 500,
    kVbsErrIllegalAssignment = 501,
};

// The language's text of an error number ("Type mismatch"); "" for others.
std::string VbsErrorText(std::int32_t number);
// Throws the error; the description is the number's text, followed by
// ": detail" when a detail is given.
[[noreturn]] void VbsRaise(std::int32_t number, std::string_view detail = {});

// How an object's member is reached: read or called (Get), assigned (Put) or
// assigned an object (PutRef).
enum class VbsInvoke { Get, Put, PutRef };

// An object a script holds. Names are looked up upper-cased; objects with the
// same MemberTag map names to members the same way, so a call site may keep
// the member it found.
class CVbsObject {
public:
    virtual ~CVbsObject() = default;
    virtual std::string TypeName() const = 0;
    virtual const void* MemberTag() const = 0;
    // The member of the upper-cased name, -1 when there is none.
    virtual int FindMember(std::string_view upperName) const = 0;
    // The default member (obj(1), a value read without Set), -1 when none.
    virtual int DefaultMember() const { return -1; }
    // Reads, calls or assigns the member; for Put and PutRef the value is the
    // last argument. Throws CVbsError.
    virtual void Invoke(int member, VbsInvoke kind, std::vector<CVbsValue>& args, CVbsValue& result) = 0;
    // The items For Each visits; false when the object is no collection.
    virtual bool Enumerate(std::vector<CVbsValue>& items)
    {
        (void)items;
        return false;
    }
    // What Is compares.
    virtual const void* Identity() const { return this; }
};

// The value of an object's default member (the value itself for anything
// else): error 91 for Nothing, 438 for an object without one.
CVbsValue VbsDefaultValue(const CVbsValue& v);

// A copy as an assignment makes it: arrays are copied deeply.
CVbsValue VbsCopy(const CVbsValue& v);

// Appends bytes to a String value: in place when the value holds its text
// alone (the text's storage grows geometrically), else to a copy of the text
// that the value then holds alone. The caller checks the length against
// kVbsMaxText.
void VbsAppendText(CVbsValue& v, std::string_view more);
// The text of a String value, without a copy; for any other value its
// conversion (VbsToString).
std::shared_ptr<const CVbsText> VbsTextOf(const CVbsValue& v);

// Conversions with the language's rules; they throw CVbsError (13 Type
// mismatch, 6 Overflow, 94 Invalid use of Null).
double VbsToDouble(const CVbsValue& v);
std::int32_t VbsToLong(const CVbsValue& v);     // rounded half to even
std::int32_t VbsToInteger(const CVbsValue& v);  // rounded half to even, 16 bits
bool VbsToBoolean(const CVbsValue& v);
std::string VbsToString(const CVbsValue& v);
// A condition of If, While and Do: Null and Empty are False.
bool VbsCondition(const CVbsValue& v);
// A number in the form arithmetic needs (Empty 0, Boolean as Integer, strings
// as Double); Null stays Null.
CVbsValue VbsToNumber(const CVbsValue& v);

// Text to a number: blanks around, a sign, digits with one decimal point and
// an exponent, or "&H" and "&O" forms. False when the text is none.
bool VbsParseNumber(std::string_view text, double& value);
// A Double (15 significant digits) or a Single (7) as the language writes it.
std::string VbsFormatNumber(double value, int significantDigits);

// Dates: days since 1899-12-30 with the time of day as the fraction.
struct VbsDateParts {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};
// False for a date outside the years 100 to 9999.
bool VbsDateToParts(double date, VbsDateParts& parts);
// The serial of a day (month and day may run over and are carried) and a time.
double VbsDateSerial(int year, int month, int day);
double VbsTimeSerial(double hours, double minutes, double seconds);
std::string VbsFormatDate(double date);
bool VbsParseDate(std::string_view text, double& date);
// The serial's day of the week, 1 Sunday .. 7 Saturday.
int VbsWeekday(double date);

// Operators. Null operands give Null where the language says so.
CVbsValue VbsAdd(const CVbsValue& a, const CVbsValue& b);
CVbsValue VbsSubtract(const CVbsValue& a, const CVbsValue& b);
CVbsValue VbsMultiply(const CVbsValue& a, const CVbsValue& b);
CVbsValue VbsDivide(const CVbsValue& a, const CVbsValue& b);
CVbsValue VbsIntDivide(const CVbsValue& a, const CVbsValue& b);
CVbsValue VbsMod(const CVbsValue& a, const CVbsValue& b);
CVbsValue VbsPower(const CVbsValue& a, const CVbsValue& b);
CVbsValue VbsNegate(const CVbsValue& a);
CVbsValue VbsConcat(const CVbsValue& a, const CVbsValue& b);
// Appends to a text what a & b appends for b when a is a text: nothing for
// Null, an object's default value, anything else as text (the caller checks
// the length against kVbsMaxText).
void VbsAppendConcat(std::string& text, const CVbsValue& b);
// -1, 0 or 1; 2 when either side is Null.
int VbsCompare(const CVbsValue& a, const CVbsValue& b, bool textCompare = false);
enum class VbsLogic { And, Or, Xor, Eqv, Imp };
CVbsValue VbsLogical(VbsLogic op, const CVbsValue& a, const CVbsValue& b);
CVbsValue VbsNot(const CVbsValue& a);
// a Is b: both objects (or Nothing); error 424 otherwise.
bool VbsIs(const CVbsValue& a, const CVbsValue& b);

// TypeName and VarType of a value.
std::string VbsTypeName(const CVbsValue& v);
std::int32_t VbsVarType(const CVbsValue& v);

// Texts by characters (code points) rather than bytes.
std::size_t VbsLength(std::string_view s);
// The byte offset of character index (0-based; the end when beyond).
std::size_t VbsByteOffset(std::string_view s, std::size_t index);
std::string VbsUpper(std::string_view s);
std::string VbsLower(std::string_view s);
// The text as text compare sees it: its letters upper-cased, every other byte
// (also one that is no UTF-8 character) as it is, so that a byte offset into
// it is the same offset into the text.
std::string VbsFoldCase(std::string_view s);
// One character of a code point, UTF-8.
std::string VbsCharacter(std::uint32_t codePoint);
// The code point of the first character (the text must not be empty).
std::uint32_t VbsFirstCodePoint(std::string_view s);

// The largest number of items an array, and bytes a text, may have.
inline constexpr std::size_t kVbsMaxItems = std::size_t{1} << 23;
inline constexpr std::size_t kVbsMaxText = std::size_t{1} << 28;
// The deepest nesting of arrays in arrays.
inline constexpr int kVbsMaxNesting = 1000;
