// The portable kernel: runs of ASCII a word at a time, on any processor.
#include "noyaux.h"

noyau_bloc noyau_portable(sens s)
{
    if (s.ecrit == codage::tex)
        return s.lu == codage::utf8 ? convertir_bloc_scalaire<true, true>
                                    : convertir_bloc_scalaire<false, true>;
    return s.lu == codage::utf8 ? convertir_bloc_scalaire<true, false>
                                : convertir_bloc_scalaire<false, false>;
}
