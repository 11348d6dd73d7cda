#pragma once
// The result codes of automation calls (the HRESULT values of the automation
// interfaces), their texts and the bus error names they become.
//
// Members report almost every failure with a message box and return S_OK; the
// few failure codes below reach the caller: a script gets a runtime error with
// the code as its number, a bus client a named error.

#include <cstdint>
#include <string>

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
// Success that made nothing: a creation member that was refused hands out no
// object (a script gets null or Nothing) and says why; a bus client, which
// has no null object, gets the reason as an error.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
// The callee refuses the call for now: a task or another automation call runs.
inline constexpr HRESULT RPC_E_CALL_REJECTED = static_cast<HRESULT>(0x80010001u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
inline constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x8002000Fu);
// No class (script engine, automation object) is known under the name asked for.
inline constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);

inline bool Failed(HRESULT hr)
{
    return hr < 0;
}

// The system's text of a code ("The parameter is incorrect."); "" for a code
// the table does not hold.
std::string ResultText(HRESULT hr);

// "0x80070057": eight upper-case hexadecimal digits.
std::string FormatResult(HRESULT hr);

// The bus error a failure becomes: "com.sulcanet.Gyrolux.Error.InvalidArg",
// ".Unexpected", ".Busy", ".NotAvailable", ...; wrong argument counts and
// types become the bus's own "org.freedesktop.DBus.Error.InvalidArgs".
std::string BusErrorName(HRESULT hr);

// The prefix of the program's own bus errors.
inline constexpr const char* kBusErrorPrefix = "com.sulcanet.Gyrolux.Error.";
