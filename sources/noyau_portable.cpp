// The portable kernel: runs of ASCII a word at a time, on any processor.
#include "noyaux.h"

noyau_bloc noyau_portable(sens s)
{
    if (s.ecrit == codage::latin1)
        return convertir_bloc_scalaire<true, true>;
    return s.lu == codage::utf8 ? convertir_bloc_scalaire<true> : convertir_bloc_scalaire<false>;
}
