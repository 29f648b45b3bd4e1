#pragma once
// Whether this build runs under AddressSanitizer (gcc's and clang's ways of
// saying so): its allocator and reservations stand in for the system's, so
// what the process maps, holds or may be limited to says little, and some
// bounds cannot be set at all.
#if defined(__SANITIZE_ADDRESS__)
#define H_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define H_ADDRESS_SANITIZED 1
#endif
#endif
#ifndef H_ADDRESS_SANITIZED
#define H_ADDRESS_SANITIZED 0
#endif

constexpr bool g_addressSanitized = H_ADDRESS_SANITIZED;
