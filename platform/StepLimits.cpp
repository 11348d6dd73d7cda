#include "platform/StepLimits.h"

#include <new>
#include <system_error>

std::string InsufficientMemoryMessage(const std::string& step)
{
    return "ERROR: Insufficient memory: " + step +
           " was ended. The program and its other documents are as they were. Close documents or programs that "
           "are not needed (or raise the memory limit, ulimit -v) and try again.";
}

std::string StepEndedMessage(const std::string& step, std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return InsufficientMemoryMessage(step);
    } catch (const std::system_error& e) {
        return "ERROR: " + step + " was ended: " + e.what() +
               ". The program and its other documents are as they were.";
    } catch (const std::exception& e) {
        return "ERROR: " + step + " was ended: " + e.what() + ".";
    } catch (...) {
    }
    return "ERROR: " + step + " was ended.";
}
