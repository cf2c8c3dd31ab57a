// Clean AVX upper-register state before a stretch of floating-point work.
//
// Code built for plain SSE pays a state transition on every SSE instruction,
// and on every call into libm's AVX variants, while some earlier library code
// has left the upper halves of the AVX registers in use. One vzeroupper, when
// the processor has AVX, puts the unit back in the clean state.
#pragma once

inline void CleanUpperVectorState() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__AVX__)
    static const bool hasAvx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    if (hasAvx) asm volatile("vzeroupper");
#endif
}
