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

// What this processor runs, and the system saves the registers of, of what
// the kernels are compiled for.
struct jeu_processeur {
    bool avx2;    // every feature that CIBLE_AVX2 compiles for
    bool avx512;  // every feature that CIBLE_AVX512 compiles for, and AVX2's
};

// As the C library read it when the program started, where it tells it
// (glibc's <sys/platform/x86.h>, from 2.33 on), so that the choice of a
// kernel costs no CPUID, an instruction that a virtual machine traps; as
// jeu_par_cpuid elsewhere.
jeu_processeur jeu_du_processeur();

// As CPUID and XGETBV tell it: three CPUID, the first time only.
jeu_processeur jeu_par_cpuid();

// Whether the AVX2 kernels run here.
inline bool avx2_disponible()
{
    return jeu_du_processeur().avx2;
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

// Whether the AVX-512 kernel runs here: the system must save the registers
// of 64 bytes too.
inline bool avx512_disponible()
{
    return jeu_du_processeur().avx512;
}

#endif

#endif
