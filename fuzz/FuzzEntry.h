#pragma once
// The entry points of a fuzz target, written
//
//     GY_FUZZ_TARGET(fuzz_name) { ... data, size ...; return 0; }
//     GY_FUZZ_INITIALIZE(fuzz_name) { ...; return 0; }   (where it needs one)
//
// Built for libFuzzer (GY_FUZZ, one program per target) they are libFuzzer's
// own LLVMFuzzerTestOneInput and LLVMFuzzerInitialize. In the replay programs
// of the tests (GY_FUZZ_REPLAY), which hold many targets, each target
// registers its entry points under its name and FuzzDriver.cpp runs the one
// its first argument names.

#include <cstddef>
#include <cstdint>

#ifdef GY_FUZZ_REPLAY

namespace gyfuzz {

using TargetEntry = int (*)(const std::uint8_t* data, std::size_t size);
using TargetInitialize = int (*)(int* argc, char*** argv);

struct TargetRegistration {
    TargetRegistration(const char* name, TargetEntry entry);
    TargetRegistration(const char* name, TargetInitialize initialize);
};

}  // namespace gyfuzz

#define GY_FUZZ_TARGET(name)                                                                \
    static int name##_TestOneInput(const std::uint8_t* data, std::size_t size);            \
    static const gyfuzz::TargetRegistration name##_Entry(#name, &name##_TestOneInput);     \
    static int name##_TestOneInput(const std::uint8_t* data, std::size_t size)
#define GY_FUZZ_INITIALIZE(name)                                                            \
    static int name##_Initialize(int*, char***);                                           \
    static const gyfuzz::TargetRegistration name##_Initializer(#name, &name##_Initialize); \
    static int name##_Initialize(int*, char***)

#else

#define GY_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#define GY_FUZZ_INITIALIZE(name) extern "C" int LLVMFuzzerInitialize(int*, char***)

#endif
