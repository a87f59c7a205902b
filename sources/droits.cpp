// The rule of every copy: each class of users keeps its read bit only where
// it could read the input, and the copy carries the users and groups that
// the input's ACL names, or no ACL where the input has none. Where a file
// system cannot set a mode or an owner, the run goes on only if the file as
// it stands keeps the rule.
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
constexpr std::uint16_t lecture = 4;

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

// Where the input's ACL has a mask, the group's bits of its mode are the
// mask, not what the group may do: that is the group's own entry, less the
// mask, as it is for every named entry.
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
    for (nomme& n : l.nommes)
        n.droits &= masque;
    l.source.st_mode = (l.source.st_mode & ~static_cast<mode_t>(S_IRWXG))
                       | static_cast<mode_t>((groupe & masque) << 3);
    return true;
}

// The copy's ACL: the owner, group and others as m gives them, the input's
// named users and groups, and a mask that takes nothing from any of them.
// The named entries keep the input's order, which the system took.
std::string liste_pour(mode_t m, const lecteurs& l)
{
    std::string liste;
    ecrire_le(liste, version_de_la_liste, 4);
    const auto entree = [&liste](std::uint16_t sorte, std::uint32_t droits, std::uint32_t id) {
        ecrire_le(liste, sorte, 2);
        ecrire_le(liste, droits, 2);
        ecrire_le(liste, id, 4);
    };
    const std::uint32_t groupe = (m >> 3) & 7;
    std::uint32_t masque = groupe;
    entree(utilisateur_proprietaire, (m >> 6) & 7, sans_id);
    for (const std::uint16_t sorte : {utilisateur_nomme, groupe_nomme}) {
        if (sorte == groupe_nomme)
            entree(groupe_proprietaire, groupe, sans_id);
        for (const nomme& n : l.nommes)
            if (n.sorte == sorte) {
                entree(sorte, n.droits, n.id);
                masque |= n.droits;
            }
    }
    entree(masque_de_la_liste, masque, sans_id);
    entree(autres, m & 7, sans_id);
    return liste;
}

#endif

// Takes away the file's access ACL, inherited from the folder's default ACL
// or held by an old output: 1 where it had one, 0 where it had none, -1
// where it cannot be taken away.
int retirer_liste(int fd)
{
#ifdef __linux__
    if (fgetxattr(fd, nom_de_la_liste, nullptr, 0) < 0)
        return errno == ENODATA || non_pris_en_charge(errno) ? 0 : -1;
    return fremovexattr(fd, nom_de_la_liste) == 0 ? 1 : -1;
#else
    (void)fd;
    return 0;
#endif
}

bool poser_liste(int fd, mode_t m, const lecteurs& l)
{
#ifdef __linux__
    const std::string liste = liste_pour(m, l);
    return fsetxattr(fd, nom_de_la_liste, liste.data(), liste.size(), 0) == 0;
#else
    (void)fd;
    (void)m;
    (void)l;
    errno = ENOTSUP;
    return false;
#endif
}

// ---- Who could read the input ------------------------------------------------

// Whether user u could read it. The runner has just read it, and root reads
// everything; its owner reads by the owner's bits, a user its ACL names by
// that entry, anyone else by the others' bits.
bool proprietaire_peut_lire(uid_t u, const lecteurs& l)
{
    const struct stat& s = l.source;
    if (u == 0 || u == geteuid())
        return true;
    if (u == s.st_uid)
        return (s.st_mode & S_IRUSR) != 0;
    for (const nomme& n : l.nommes)
        if (n.sorte == utilisateur_nomme && n.id == u)
            return (n.droits & lecture) != 0;
    return (s.st_mode & S_IROTH) != 0;
}

// Whether the members of group g could read it, as members of g: by the
// entry its ACL has for g, by the group's bits where g is its group, by the
// others' bits elsewhere.
bool groupe_peut_lire(gid_t g, const lecteurs& l)
{
    for (const nomme& n : l.nommes)
        if (n.sorte == groupe_nomme && n.id == g)
            return (n.droits & lecture) != 0;
    if (g == l.source.st_gid)
        return (l.source.st_mode & S_IRGRP) != 0;
    return (l.source.st_mode & S_IROTH) != 0;
}

// Where the group of the copy cannot change whether it reads.
bool groupe_sans_effet(const lecteurs& l)
{
    for (const nomme& n : l.nommes)
        if (n.sorte == groupe_nomme)
            return false;
    return ((l.source.st_mode & S_IRGRP) != 0) == ((l.source.st_mode & S_IROTH) != 0);
}

// Nobody may read the copy who could not read the input: each class keeps
// its read bit only where it could. The users and groups that the input's
// ACL names keep their own entries in the copy.
mode_t lisible_par_qui_le_peut(mode_t m, uid_t u, gid_t g, const lecteurs& l)
{
    if ((l.source.st_mode & S_IROTH) == 0)
        m &= ~static_cast<mode_t>(S_IROTH);
    if (!groupe_peut_lire(g, l))
        m &= ~static_cast<mode_t>(S_IRGRP);
    if (!proprietaire_peut_lire(u, l))
        m &= ~static_cast<mode_t>(S_IRUSR);
    return m;
}

// A copy that cannot carry the input's ACL would let a user or group that
// the ACL refuses read it through the group's or others' bits.
mode_t sans_liste(mode_t m, const lecteurs& l)
{
    for (const nomme& n : l.nommes)
        if ((n.droits & lecture) == 0)
            return m & ~static_cast<mode_t>(S_IRGRP | S_IROTH);
    return m;
}

// ---- Giving the copy its rights ----------------------------------------------

// Where the file system cannot set the mode, the file as it stands will do
// if it lets nobody read whom m does not, and is not set-user-ID,
// set-group-ID or sticky.
bool changer_mode(int fd, mode_t m)
{
    if (fchmod(fd, m) == 0)
        return true;
    if (!refus_du_systeme(errno))
        return false;
    struct stat tel {};
    return fstat(fd, &tel) == 0 && (tel.st_mode & (S_ISUID | S_ISGID | S_ISVTX)) == 0
           && (tel.st_mode & (S_IRUSR | S_IRGRP | S_IROTH) & ~m) == 0;
}

// Gives the file mode m, where `a_changer` (it may have it already), and the
// input's named users and groups, or no ACL where the input has none.
bool donner_droits(int fd, mode_t m, bool a_changer, const lecteurs& l)
{
    if (l.nommes.empty()) {
        const int retiree = retirer_liste(fd);
        return retiree >= 0 && ((!a_changer && retiree == 0) || changer_mode(fd, m));
    }
    // The mode first: an ACL sets the read, write and search bits, and
    // leaves a set-user-ID bit as it was.
    if (a_changer && !changer_mode(fd, m))
        return false;
    if (poser_liste(fd, m, l))
        return true;
    return non_pris_en_charge(errno) && changer_mode(fd, sans_liste(m, l));
}

}  // namespace

bool connaitre_lecteurs(int fd, const struct stat& source, lecteurs& l)
{
    l.source = source;
    l.nommes.clear();
#ifdef __linux__
    std::string liste;
    for (;;) {
        const ssize_t taille = fgetxattr(fd, nom_de_la_liste, nullptr, 0);
        if (taille < 0)
            return errno == ENODATA || non_pris_en_charge(errno);
        liste.resize(static_cast<std::size_t>(taille));
        const ssize_t lu = fgetxattr(fd, nom_de_la_liste, liste.data(), liste.size());
        if (lu >= 0) {
            liste.resize(static_cast<std::size_t>(lu));
            return lire_la_liste(liste, l);
        }
        if (errno != ERANGE)  // else it grew in between: asked again
            return false;
    }
#else
    (void)fd;
    return true;
#endif
}

// A new output is made with the input's bits, and the system takes the
// umask from them, as cp gives them; only the group's read bit waits until
// the file's group is known, since a folder can give its own. A replacing
// file gets its bits once it exists.
mode_t droits_a_la_creation(const lecteurs& l, const struct stat* ancienne)
{
    if (ancienne != nullptr)
        return 0600;
    const mode_t bits = l.source.st_mode & 0777;
    return groupe_sans_effet(l) ? bits : bits & ~static_cast<mode_t>(S_IRGRP);
}

// A replaced output keeps its bits. Only root can give a file away: it gives
// a replaced output back to its owner and group where that owner could read
// the input, and keeps it where the file system refuses; otherwise the file
// is the runner's, in the group it was created with. Then the read bits
// follow the rule above. None of them is set-user-ID, set-group-ID or sticky.
bool regler_droits(int fd, const lecteurs& l, const struct stat* ancienne)
{
    const struct stat& source = l.source;
    bool groupe_connu = groupe_sans_effet(l);
    if (ancienne == nullptr && l.nommes.empty()
        && (groupe_connu || (source.st_mode & S_IRGRP) == 0)) {
        // Created with the right bits, unless a default ACL of the folder
        // stood in for the umask.
        const int retiree = retirer_liste(fd);
        if (retiree <= 0)
            return retiree == 0;
    }
    uid_t u = geteuid();
    gid_t g = 0;
    if (ancienne != nullptr && u == 0 && proprietaire_peut_lire(ancienne->st_uid, l)) {
        if (fchown(fd, ancienne->st_uid, ancienne->st_gid) == 0) {
            u = ancienne->st_uid;
            g = ancienne->st_gid;
            groupe_connu = true;
        } else if (!refus_du_systeme(errno)) {
            return false;
        }
    }
    if (!groupe_connu) {
        struct stat cree {};
        if (fstat(fd, &cree) != 0)
            return false;
        g = cree.st_gid;
    }
    const mode_t bits = ancienne != nullptr ? ancienne->st_mode & 0777
                                            : source.st_mode & 0777 & ~masque_de_creation();
    return donner_droits(fd, lisible_par_qui_le_peut(bits, u, g, l), true, l);
}

// Its owner and group stay; its mode and ACL follow the rule of every copy.
bool rendre_sur(int fd, const struct stat& ouvert, const lecteurs& l)
{
    const mode_t sur =
        lisible_par_qui_le_peut(ouvert.st_mode & 0777, ouvert.st_uid, ouvert.st_gid, l);
    return donner_droits(fd, sur, sur != (ouvert.st_mode & 07777), l);
}
