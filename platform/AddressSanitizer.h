#pragma once
// GY_ADDRESS_SANITIZER is 1 in a build with AddressSanitizer, whichever
// compiler made it (GCC defines __SANITIZE_ADDRESS__, clang answers
// __has_feature(address_sanitizer)), else 0.

#if defined(__SANITIZE_ADDRESS__)
#define GY_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GY_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef GY_ADDRESS_SANITIZER
#define GY_ADDRESS_SANITIZER 0
#endif
