#pragma once
// Marks a function of the engine library's C interface: C linkage and
// default visibility. The library is compiled with -fvisibility=hidden and
// linked with a version script that keeps only the names listed there, so a
// function without this mark (and every inline or template instance of the
// libraries linked in) stays inside the library.
#define NQ_EXPORT extern "C" __attribute__((visibility("default")))
