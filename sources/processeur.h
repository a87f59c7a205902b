// The processors a build has kernels for, beside the portable ones that every
// build has.
#ifndef PROCESSEUR_H
#define PROCESSEUR_H

// x86-64: SSE2 kernels, which every such processor runs, and AVX2 ones,
// chosen at run time. CONVERTISSEURS_PORTABLE builds the portable ones only.
#if defined(__x86_64__) && !defined(CONVERTISSEURS_PORTABLE)
#define CONVERTISSEURS_X86_64 1
#endif

#ifdef CONVERTISSEURS_X86_64

// What every function of the AVX2 kernels is compiled for: AVX2, and BMI1
// and POPCNT, which they count and find bits with. The rest of the build is
// for any x86-64, so that the same binary runs on any of them.
#define CIBLE_AVX2 __attribute__((target("avx2,bmi,popcnt")))

// Whether this processor has every feature that CIBLE_AVX2 compiles for:
// the AVX2 kernels run only where it does.
inline bool avx2_disponible()
{
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")
           && __builtin_cpu_supports("popcnt");
}

#endif

#endif
