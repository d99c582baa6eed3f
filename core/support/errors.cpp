/*
 * Turns an errno value into a fixed French phrase through one switch, with a fallback that builds
 * its text from the number and strerror, so that no value leaves the caller without a reason.
 */
#include "support/errors.h"

#include <cerrno>
#include <cstring>

namespace vimorel {

// Works on the value passed in and never reads errno, which a later call may have changed. The
// listed phrases have no final full stop, so a longer message can take them in.
std::string FrenchSystemReason(int err) {
    // The wording of a French system, whatever the process locale is.
    switch (err) {
    case ENOENT:
        return "Aucun fichier ou dossier de ce nom";
    case EACCES:
        return "Permission non accordée";
    case EPERM:
        return "Opération non permise";
    case EISDIR:
        return "Est un dossier";
    case ENOTDIR:
        return "N'est pas un dossier";
    case EIO:
        return "Erreur d'entrée/sortie";
    case ENOMEM:
        return "Mémoire insuffisante";
    // The process's own limit and the whole system's give the same phrase.
    case EMFILE:
    case ENFILE:
        return "Trop de fichiers ouverts";
    case ENAMETOOLONG:
        return "Nom de fichier trop long";
    case ELOOP:
        return "Trop de niveaux de liens symboliques";
    case EBUSY:
        return "Périphérique ou ressource occupé";
    case EFBIG:
    case EOVERFLOW:
        return "Fichier trop volumineux";
    case EINVAL:
        return "Argument invalide";
    // Writing the batch companion's output.
    case ENOSPC:
        return "Aucun espace disponible sur le périphérique";
#ifdef EDQUOT
    // Not in standard C++, hence the guard: a case label must name a defined constant.
    case EDQUOT:
        return "Quota de disque dépassé";
#endif
    case EPIPE:
        return "Relais brisé (pipe)";
    case EROFS:
        return "Système de fichiers accessible en lecture seulement";
    case EBADF:
        return "Mauvais descripteur de fichier";
    // Saving a file through a temporary one renamed over it.
    case EEXIST:
        return "Le fichier existe";
    case EXDEV:
        return "Lien croisé de périphérique invalide";
    case ENOTEMPTY:
        return "Le dossier n'est pas vide";
#ifdef ETXTBSY
    case ETXTBSY:
        return "Fichier texte occupé";
#endif
#ifdef ESTALE
    case ESTALE:
        return "Descripteur de fichier NFS périmé";
#endif
    // On Linux, EAGAIN (11) lands here and gives "Erreur système 11 (...)", with strerror's text,
    // in whatever language that is, between the parentheses.
    default: {
        std::string reason = "Erreur système ";
        reason += std::to_string(err);
        reason += " (";
        reason += std::strerror(err);
        reason += ")";
        return reason;
    }
    }
}

} // namespace vimorel
