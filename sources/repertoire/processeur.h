// The processors a build has kernels for, beside the portable ones that every
// build has.
#ifndef PROCESSEUR_H
#define PROCESSEUR_H

// x86-64: SSE2 kernels, which every such processor runs, and AVX2 and
// AVX-512 ones, chosen at run time. CONVERTISSEURS_PORTABLE builds the
// portable ones only; CONVERTISSEURS_SANS_AVX512 leaves the AVX-512 one out.
#if defined(__x86_64__) && !defined(CONVERTISSEURS_PORTABLE)
#define CONVERTISSEURS_X86_64 1
#if !defined(CONVERTISSEURS_SANS_AVX512)
#define CONVERTISSEURS_AVX512 1
#endif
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

#ifdef CONVERTISSEURS_AVX512

// What every function of the AVX-512 kernel is compiled for: registers of 64
// bytes with a mask bit for each byte (F, BW), byte permutes across the
// whole register (VBMI) and byte compression (VBMI2), with BMI2's pdep and
// POPCNT for the masks; and AVX2, whose kernels' TeX searches it keeps.
#define CIBLE_AVX512                                                                               \
    __attribute__((target("avx2,bmi,bmi2,popcnt,avx512f,avx512bw,avx512vl,avx512vbmi,"             \
                          "avx512vbmi2")))

// Whether this processor, and the system, which must save the registers of
// 64 bytes, run everything CIBLE_AVX512 compiles for.
inline bool avx512_disponible()
{
    return avx2_disponible() && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("avx512f")
           && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")
           && __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
}

#endif

#endif
