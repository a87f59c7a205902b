// The processors a build has kernels for, beside the portable ones that every
// build has.
#ifndef PROCESSEUR_H
#define PROCESSEUR_H

// x86-64: SSE2 kernels, which every such processor runs, and AVX2 ones,
// chosen at run time. CONVERTISSEURS_PORTABLE builds the portable ones only.
#if defined(__x86_64__) && !defined(CONVERTISSEURS_PORTABLE)
#define CONVERTISSEURS_X86_64 1
#endif

#endif
