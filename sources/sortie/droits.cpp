// The rule of every copy: each class of users keeps its read bit only where
// all its members could read the input, and the copy carries the users and
// groups that the input's ACL names, or no ACL where the input has none.
// Whatever a file system does with the modes it is given, the run goes on
// only if the file as it then stands keeps the rule.
#include "droits.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#ifdef __linux__
#include <sys/xattr.h>
#endif

namespace {

// A file system, or a system, that does not do it at all.
bool non_pris_en_charge(int erreur)
{
#if ENOTSUP != EOPNOTSUPP
    if (erreur == ENOTSUP)
        return true;
#endif
    return erreur == EOPNOTSUPP || erreur == ENOSYS;
}

// A file system that cannot set a mode or an owner, or not this one: FAT
// through FUSE, vfat's mount options, bindfs --chmod-deny or --chown-deny.
bool refus_du_systeme(int erreur)
{
    return erreur == EPERM || non_pris_en_charge(erreur);
}

mode_t masque_de_creation()
{
    const mode_t masque = umask(0);
    umask(masque);
    return masque;
}

// ---- The access ACL ----------------------------------------------------------

constexpr std::uint16_t utilisateur_nomme = 0x02;
constexpr std::uint16_t groupe_nomme = 0x08;
constexpr std::uint16_t droit_de_lire = 4;

#ifdef __linux__

// Linux keeps it as an extended attribute: a version, 2, on 4 bytes, then 8
// bytes an entry (tag, permissions, id), little-endian on every processor.
// The entries for the owner, the group, the mask and others have no id.
constexpr const char* nom_de_la_liste = "system.posix_acl_access";
constexpr std::uint32_t version_de_la_liste = 2;
constexpr std::uint16_t utilisateur_proprietaire = 0x01;
constexpr std::uint16_t groupe_proprietaire = 0x04;
constexpr std::uint16_t masque_de_la_liste = 0x10;
constexpr std::uint16_t autres = 0x20;
constexpr std::uint32_t sans_id = 0xFFFFFFFF;

std::uint32_t lire_le(const unsigned char* p, int octets)
{
    std::uint32_t v = 0;
    for (int n = octets - 1; n >= 0; --n)
        v = v << 8 | p[n];
    return v;
}

void ecrire_le(std::string& s, std::uint32_t v, int octets)
{
    for (int n = 0; n < octets; ++n, v >>= 8)
        s += static_cast<char>(v & 0xFF);
}

// Where the ACL has a mask, the group's bits of the mode are the mask, not
// what the group may do: that is the group's own entry, less the mask, as it
// is for every named entry. An entry that names the file's owner is never
// read by the system; in a copy of another user's it would be, so it lets do
// no more than the owner's bits.
bool lire_la_liste(const std::string& liste, lecteurs& l)
{
    const auto* p = reinterpret_cast<const unsigned char*>(liste.data());
    if (liste.size() < 4 || (liste.size() - 4) % 8 != 0 || lire_le(p, 4) != version_de_la_liste)
        return false;
    std::uint16_t groupe = 0;
    std::uint16_t masque = 7;  // no mask: the group's entry stands alone
    for (std::size_t k = 4; k < liste.size(); k += 8) {
        const auto sorte = static_cast<std::uint16_t>(lire_le(p + k, 2));
        const auto droits = static_cast<std::uint16_t>(lire_le(p + k + 2, 2) & 7);
        switch (sorte) {
        case utilisateur_nomme:
        case groupe_nomme:
            l.nommes.push_back({sorte, droits, lire_le(p + k + 4, 4)});
            break;
        case groupe_proprietaire:
            groupe = droits;
            break;
        case masque_de_la_liste:
            masque = droits;
            break;
        case utilisateur_proprietaire:
        case autres:
            break;  // the mode's bits say the same
        default:
            return false;
        }
    }
    // The system reads the entries only where the mode's group bits, the
    // mask, let do something; otherwise the users and groups named are
    // read as the group or others, as where there is no ACL.
    if ((l.source.st_mode & S_IRWXG) == 0)
        l.nommes.clear();
    const auto du_proprietaire = static_cast<std::uint16_t>((l.source.st_mode >> 6) & 7);
    for (nomme& n : l.nommes) {
        n.droits &= masque;
        if (n.sorte == utilisateur_nomme && n.id == l.source.st_uid)
            n.droits &= du_proprietaire;
    }
    l.source.st_mode = (l.source.st_mode & ~static_cast<mode_t>(S_IRWXG))
                       | static_cast<mode_t>((groupe & masque) << 3);
    l.liste = true;
    return true;
}

#endif

// ---- Who could read the input ------------------------------------------------

// The system matches a reader to one class of a file: its owner, else a user
// its ACL names, else its group and the groups its ACL names (a member of
// one that may not read is refused, whatever others may), else others. So a
// user who falls into one class of the copy must have been matched, on the
// input, to a class that could read.

bool proprietaire_lit(const lecteurs& l)
{
    return (l.source.st_mode & S_IRUSR) != 0;
}

bool groupe_lit(const lecteurs& l)
{
    return (l.source.st_mode & S_IRGRP) != 0;
}

bool autres_lisent(const lecteurs& l)
{
    return (l.source.st_mode & S_IROTH) != 0;
}

// A user of whom only the id is known could be in the input's group or in
// any group its ACL names: such a user could read it only where others,
// the group and every named group could.
bool tout_inconnu_peut_lire(const lecteurs& l)
{
    if (!autres_lisent(l) || !groupe_lit(l))
        return false;
    for (const nomme& n : l.nommes)
        if (n.sorte == groupe_nomme && (n.droits & droit_de_lire) == 0)
            return false;
    return true;
}

// The input's owner, refused by its own bits, is a member of groups that
// cannot be known, and one of the others of a copy that is not its own.
bool proprietaire_exclu(uid_t u, const lecteurs& l)
{
    return !proprietaire_lit(l) && u != l.source.st_uid;
}

// Whether user u, the copy's owner, could read the input. The runner has
// just read it, and root reads everything.
bool proprietaire_peut_lire(uid_t u, const lecteurs& l)
{
    if (u == 0 || u == geteuid())
        return true;
    if (u == l.source.st_uid)
        return proprietaire_lit(l);
    for (const nomme& n : l.nommes)
        if (n.sorte == utilisateur_nomme && n.id == u)
            return (n.droits & droit_de_lire) != 0;
    return tout_inconnu_peut_lire(l);
}

// Whether every member of group g, the group of a copy of user u's, could
// read the input: by the entry its ACL has for g, by the group's bits where g
// is its group, else as users of whom only the id is known.
bool groupe_peut_lire(gid_t g, uid_t u, const lecteurs& l)
{
    if (proprietaire_exclu(u, l))
        return false;
    for (const nomme& n : l.nommes)
        if (n.sorte == groupe_nomme && n.id == g)
            return (n.droits & droit_de_lire) != 0;
    if (g == l.source.st_gid)
        return groupe_lit(l);
    return tout_inconnu_peut_lire(l);
}

// Whether the others of a copy of user u's in group g could all read the
// input: the input's own group is among them unless it is the copy's group.
bool autres_peuvent_lire(uid_t u, gid_t g, const lecteurs& l)
{
    return autres_lisent(l) && (groupe_lit(l) || g == l.source.st_gid) && !proprietaire_exclu(u, l);
}

// Nobody may read the copy who could not read the input: each class of the
// copy of user u's in group g keeps its read bit only where all its members
// could.
mode_t lisible_par_qui_le_peut(mode_t m, uid_t u, gid_t g, const lecteurs& l)
{
    if (!autres_peuvent_lire(u, g, l))
        m &= ~static_cast<mode_t>(S_IROTH);
    if (!groupe_peut_lire(g, u, l))
        m &= ~static_cast<mode_t>(S_IRGRP);
    if (!proprietaire_peut_lire(u, l))
        m &= ~static_cast<mode_t>(S_IRUSR);
    return m;
}

// What a named entry of the input lets do in a copy of user u's: a group's
// members may include the input's owner, whom its own bits refuse.
std::uint16_t droits_dans_la_copie(const nomme& n, uid_t u, const lecteurs& l)
{
    if (n.sorte == groupe_nomme && proprietaire_exclu(u, l))
        return n.droits & ~droit_de_lire;
    return n.droits;
}

// Whether the file `deja` lets anyone but its owner read it whom the rule
// excludes: by its mode, by an entry of its ACL, or by its group's or
// others' bits to a user or group that the input's ACL refuses and its own
// does not.
bool lisible_au_dela(const lecteurs& deja, const lecteurs& l)
{
    const struct stat& s = deja.source;
    const mode_t m = s.st_mode & 0777;
    if ((m & ~lisible_par_qui_le_peut(m, s.st_uid, s.st_gid, l) & 0044) != 0)
        return true;
    const auto refuse = [&deja](const nomme& n) {
        for (const nomme& d : deja.nommes)
            if (d.sorte == n.sorte && d.id == n.id)
                return (d.droits & droit_de_lire) == 0;
        return (deja.source.st_mode & (S_IRGRP | S_IROTH)) == 0;
    };
    for (const nomme& n : l.nommes)
        if ((n.droits & droit_de_lire) == 0 && !refuse(n))
            return true;
    for (const nomme& n : deja.nommes) {
        if ((n.droits & droit_de_lire) == 0 || (n.sorte == utilisateur_nomme && n.id == s.st_uid))
            continue;
        if (n.sorte == utilisateur_nomme ? !proprietaire_peut_lire(n.id, l)
                                         : !groupe_peut_lire(n.id, s.st_uid, l))
            return true;
    }
    return false;
}

// A copy that cannot carry the input's ACL would let a user or group that
// the ACL refuses read it through the group's or others' bits.
mode_t sans_liste(mode_t m, const lecteurs& l)
{
    for (const nomme& n : l.nommes)
        if ((n.droits & droit_de_lire) == 0)
            return m & ~static_cast<mode_t>(S_IRGRP | S_IROTH);
    return m;
}

// ---- Giving the copy its rights ----------------------------------------------

// Whether the file as the system shows it lets nobody read whom `visibles`
// does not, and is not set-user-ID, set-group-ID or sticky; `sinon` where it
// does not. A file system may have ignored the mode it was created with or
// given, or refused to change it.
ecart tient_la_regle(int fd, mode_t visibles, ecart sinon)
{
    struct stat tel {};
    if (fstat(fd, &tel) != 0)
        return ecart::appel;
    const bool tenue = (tel.st_mode & (S_ISUID | S_ISGID | S_ISVTX)) == 0
                       && (tel.st_mode & (S_IRUSR | S_IRGRP | S_IROTH) & ~visibles) == 0;
    return tenue ? ecart::aucun : sinon;
}

// Gives the file mode m where it has another, then judges it as it stands.
// A file system that cannot set it leaves it as it is, which may keep the
// rule all the same.
ecart changer_mode(int fd, mode_t m)
{
    struct stat tel {};
    if (fstat(fd, &tel) != 0)
        return ecart::appel;
    if ((tel.st_mode & 07777) == m || fchmod(fd, m) == 0)
        return tient_la_regle(fd, m, ecart::non_tenu);
    return refus_du_systeme(errno) ? tient_la_regle(fd, m, ecart::mode_refuse) : ecart::appel;
}

#ifdef __linux__

// The ACL of a copy of user u's: the owner, group and others as m gives
// them, and, `avec_nommes`, the input's named users and groups and a mask
// that takes nothing from them, `masque`. Without them, the system keeps no
// ACL, only the mode. The named entries keep the input's order, which the
// system took.
std::string liste_pour(mode_t m, uid_t u, const lecteurs& l, bool avec_nommes, std::uint16_t masque)
{
    std::string liste;
    ecrire_le(liste, version_de_la_liste, 4);
    const auto entree = [&liste](std::uint16_t sorte, std::uint32_t droits, std::uint32_t id) {
        ecrire_le(liste, sorte, 2);
        ecrire_le(liste, droits, 2);
        ecrire_le(liste, id, 4);
    };
    entree(utilisateur_proprietaire, (m >> 6) & 7, sans_id);
    for (const std::uint16_t sorte : {utilisateur_nomme, groupe_nomme}) {
        if (sorte == groupe_nomme)
            entree(groupe_proprietaire, (m >> 3) & 7, sans_id);
        for (const nomme& n : l.nommes)
            if (avec_nommes && n.sorte == sorte)
                entree(sorte, droits_dans_la_copie(n, u, l), n.id);
    }
    if (avec_nommes)
        entree(masque_de_la_liste, masque, sans_id);
    entree(autres, m & 7, sans_id);
    return liste;
}

#endif

// The mask of that ACL: what its group and its named entries let do.
std::uint16_t masque_pour(mode_t m, uid_t u, const lecteurs& l)
{
    auto masque = static_cast<std::uint16_t>((m >> 3) & 7);
    for (const nomme& n : l.nommes)
        masque |= droits_dans_la_copie(n, u, l);
    return masque;
}

// Gives the file of user u, which has an access ACL where `a_une_liste`,
// mode m and the input's named users and groups, or no ACL where the input
// has none. The ACL is written in one call that sets the mode with it, so
// that no entry, inherited or old, is ever let through by a wider mask.
//
// The system reads an ACL only where its mask lets do something: under a
// mask that lets do nothing, the users and groups it refuses would be read as
// others. Such a copy carries no named entry, and its mode is that of a copy
// without an ACL.
ecart donner_droits(int fd, mode_t m, uid_t u, bool a_une_liste, const lecteurs& l)
{
    const std::uint16_t masque = masque_pour(m, u, l);
    const bool avec_nommes = !l.nommes.empty() && masque != 0;
    const mode_t seul = sans_liste(m, l);  // the mode of a copy without the named entries
#ifdef __linux__
    if (avec_nommes || a_une_liste) {
        const std::string liste = liste_pour(avec_nommes ? m : seul, u, l, avec_nommes, masque);
        if (fsetxattr(fd, nom_de_la_liste, liste.data(), liste.size(), 0) == 0)
            return tient_la_regle(
                fd, avec_nommes ? (m & ~static_cast<mode_t>(S_IRWXG)) | masque << 3 : seul,
                ecart::non_tenu);
        if (!non_pris_en_charge(errno))
            return ecart::appel;
    }
#else
    (void)a_une_liste;
    (void)avec_nommes;
#endif
    return changer_mode(fd, seul);
}

// Only its owner and root may change a file's ACL or mode: another user's
// old output that must change cannot be made a copy.
ecart sauf_a_autrui(ecart e, int erreur, const struct stat& ouvert)
{
    const bool d_autrui = geteuid() != 0 && ouvert.st_uid != geteuid();
    const bool refuse = (e == ecart::appel && erreur == EPERM) || e == ecart::mode_refuse;
    errno = erreur;
    return d_autrui && refuse ? ecart::a_autrui : e;
}

}  // namespace

ecart connaitre_lecteurs(int fd, const struct stat& source, lecteurs& l)
{
    l.source = source;
    l.nommes.clear();
    l.liste = false;
#ifdef __linux__
    std::string liste;
    for (;;) {
        const ssize_t taille = fgetxattr(fd, nom_de_la_liste, nullptr, 0);
        if (taille < 0)
            return errno == ENODATA || non_pris_en_charge(errno) ? ecart::aucun : ecart::appel;
        liste.resize(static_cast<std::size_t>(taille));
        const ssize_t lu = fgetxattr(fd, nom_de_la_liste, liste.data(), liste.size());
        if (lu >= 0) {
            liste.resize(static_cast<std::size_t>(lu));
            return lire_la_liste(liste, l) ? ecart::aucun : ecart::liste_inconnue;
        }
        if (errno != ERANGE)  // else it grew in between: asked again
            return ecart::appel;
    }
#else
    (void)fd;
    return ecart::aucun;
#endif
}

// The rights of a new copy: a replaced output's bits, or the input's less
// the umask, as cp gives them, for the owner and group that the file has as
// the system shows it. Only root can give a file away: it gives a replaced
// output back to its owner and group where that owner could read the input,
// and keeps it where the file system refuses; otherwise the file is the
// runner's, in the group it was created with (a set-group-ID folder gives
// its own).
ecart regler_droits(int fd, const lecteurs& l, const struct stat* ancienne)
{
    if (ancienne != nullptr && geteuid() == 0 && proprietaire_peut_lire(ancienne->st_uid, l)
        && fchown(fd, ancienne->st_uid, ancienne->st_gid) != 0 && !refus_du_systeme(errno))
        return ecart::appel;
    lecteurs cree;
    struct stat tel {};
    if (fstat(fd, &tel) != 0)
        return ecart::appel;
    // A file system can give a new file an owner of its own (NFS's
    // root_squash, a FUSE mount, vfat's uid=), who can give itself any right.
    if (!proprietaire_peut_lire(tel.st_uid, l))
        return ecart::proprietaire_donne;
    if (const ecart e = connaitre_lecteurs(fd, tel, cree); e != ecart::aucun)
        return e;
    const mode_t bits = ancienne != nullptr ? ancienne->st_mode & 0777
                                            : l.source.st_mode & 0777 & ~masque_de_creation();
    return donner_droits(fd, lisible_par_qui_le_peut(bits, tel.st_uid, tel.st_gid, l), tel.st_uid,
                         cree.liste, l);
}

// Its owner, group and bits stay, but a set-user-ID, set-group-ID or sticky
// bit, which goes first; its ACL becomes the one a copy has. Its owner can
// give itself any right, so it must be able to read the input.
ecart rendre_sur(int fd, const struct stat& ouvert, const lecteurs& l)
{
    lecteurs deja;
    if (const ecart e = connaitre_lecteurs(fd, ouvert, deja); e != ecart::aucun)
        return e;
    if (!proprietaire_peut_lire(ouvert.st_uid, l))
        return ecart::proprietaire_exclu;
    if (lisible_au_dela(deja, l))
        return ecart::lecteur_exclu;
    if ((ouvert.st_mode & (S_ISUID | S_ISGID | S_ISVTX)) != 0
        && fchmod(fd, ouvert.st_mode & 0777) != 0)
        return sauf_a_autrui(ecart::appel, errno, ouvert);
    const ecart e = donner_droits(fd, deja.source.st_mode & 0777, ouvert.st_uid, deja.liste, l);
    return sauf_a_autrui(e, errno, ouvert);
}
