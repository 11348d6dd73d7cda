/*
 * Translates a result code into what a caller can show or send: a sentence, a hexadecimal number
 * or a D-Bus error name. The functions work independently and keep no state. The two switches list
 * different codes, so a code added to one needs a decision in the other as well.
 */
#include "scripting/automation/AutomationResult.h"

#include <cstdio>

std::string ResultText(HRESULT hr)
{
    switch (hr) {
    case S_OK: return "The operation completed successfully.";
    case S_FALSE: return "Nothing was made.";
    case E_NOTIMPL: return "Not implemented";
    case E_POINTER: return "Invalid pointer";
    case E_FAIL: return "Unspecified error";
    case E_UNEXPECTED: return "Catastrophic failure";
    case E_OUTOFMEMORY: return "Not enough memory resources are available to complete this operation.";
    case E_INVALIDARG: return "The parameter is incorrect.";
    case RPC_E_CALL_REJECTED: return "Call was rejected by callee.";
    case DISP_E_UNKNOWNNAME: return "Unknown name.";
    case DISP_E_MEMBERNOTFOUND: return "Member not found.";
    case DISP_E_TYPEMISMATCH: return "Type mismatch.";
    case DISP_E_OVERFLOW: return "Out of present range.";
    case DISP_E_BADPARAMCOUNT: return "Invalid number of parameters.";
    case DISP_E_PARAMNOTOPTIONAL: return "Parameter not optional.";
    case CO_E_CLASSSTRING: return "Invalid class string";
    default: break;
    }
    return "";
}

std::string FormatResult(HRESULT hr)
{
    char buffer[16];
    // The cast prints the bit pattern of a negative code instead of a signed value, and the
    // padding makes S_FALSE come out as 0x00000001.
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(hr));
    return buffer;
}

std::string BusErrorName(HRESULT hr)
{
    const std::string prefix = kBusErrorPrefix;
    switch (hr) {
    case E_INVALIDARG: return prefix + "InvalidArg";
    case E_UNEXPECTED: return prefix + "Unexpected";
    case E_POINTER: return prefix + "Pointer";
    case E_OUTOFMEMORY: return prefix + "OutOfMemory";
    case RPC_E_CALL_REJECTED: return prefix + "Busy";
    case E_NOTIMPL: return prefix + "NotAvailable";
    // These four codes share one name, so the name alone does not tell an overflow from a wrong
    // count.
    case DISP_E_TYPEMISMATCH:
    case DISP_E_OVERFLOW:
    case DISP_E_BADPARAMCOUNT:
    case DISP_E_PARAMNOTOPTIONAL: return "org.freedesktop.DBus.Error.InvalidArgs";
    case DISP_E_UNKNOWNNAME:
    case DISP_E_MEMBERNOTFOUND: return "org.freedesktop.DBus.Error.UnknownMethod";
    // E_FAIL and CO_E_CLASSSTRING have no case of their own and end up as Failed.
    default: break;
    }
    return prefix + "Failed";
}
