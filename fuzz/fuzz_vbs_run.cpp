// The VBScript interpreter on any text, run: the bytes go to the compiler as
// they come (a text handed over by an automation call need not be UTF-8),
// and a program that compiles runs until it ends, fails with a located
// run-time error, or is stopped by the host's step after a budget of
// statements (and, under AddressSanitizer, of heap). No object can be made:
// the target must not write files where a script names them. MsgBox and
// InputBox answer their defaults.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "platform/AddressSanitizer.h"
#include "scripting/languages/VbsInterpreter.h"
#include "scripting/languages/VbsParser.h"

#include <string>

#if GY_ADDRESS_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

namespace {

constexpr int kMaxSteps = 20000;
// Heap a script may hold beyond what the process held at its start; a value
// or array alone may take up to a few hundred MB (kVbsMaxText, kVbsMaxItems).
constexpr std::size_t kMaxHeapBytes = std::size_t{256} << 20;

std::size_t HeapBytes()
{
#if GY_ADDRESS_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    return 0;
#endif
}

}  // namespace

GY_FUZZ_TARGET(fuzz_vbs_run)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    VbsProgram program;
    VbsSyntaxError syntax;
    if (!VbsCompile(text, program, syntax)) {
        gyfuzz::Note("vbs refused");
        return 0;
    }
    int steps = 0;
    bool stopped = false;
    const std::size_t heapAtStart = HeapBytes();
    VbsHostServices host;
    host.createObject = [](const std::string&) { return std::shared_ptr<CVbsObject>(); };
    host.messageBox = [](const std::string&, std::int32_t, const std::string&) { return 1; };
    host.inputBox = [](const std::string&, const std::string&, std::string&) { return true; };
    host.step = [&] {
        const std::size_t heap = HeapBytes();
        stopped = ++steps > kMaxSteps || (heap > heapAtStart && heap - heapAtStart > kMaxHeapBytes);
        return !stopped;
    };
    CVbsError error;
    bool ended = false;
    {
        CVbsInterpreter interpreter(std::move(host));
        ended = interpreter.Run(program, error);
    }
    if (ended) {
        gyfuzz::Note("vbs ended");
        GYFUZZ_CHECK(!stopped);
    } else if (stopped) {
        gyfuzz::Note("vbs stopped");
        GYFUZZ_CHECK(error.description == kVbsStoppedDescription);
    } else {
        gyfuzz::Note("vbs failed");
        // A run-time error has a place inside the text.
        // Lines end at LF, CR LF or a lone CR.
        long lines = 0;
        for (std::size_t i = 0; i < text.size(); ++i)
            lines += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
        GYFUZZ_CHECK(error.line >= 0 && error.line <= lines + 1 && error.column >= 0);
    }
    return 0;
}
