// The portable kernel: runs of ASCII a word at a time, on any processor.
#include "noyaux.h"

noyau_bloc noyau_portable(sens s)
{
    return s.lu == codage::utf8 ? convertir_bloc_scalaire<true> : convertir_bloc_scalaire<false>;
}
