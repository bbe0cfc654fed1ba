/*
 * Moves an item to the Trash through Qt, then checks where it landed before reporting success.
 */
#include "cestino.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "percorsi.h"

namespace Cestino {

bool sposta(const std::string& percorso) {
    if (percorso.empty() || percorso[0] != '/' || !Percorsi::esiste(percorso)) return false;
    const QString casaDati = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (casaDati.isEmpty() || !QDir::isAbsolutePath(casaDati)) return false;
    // The folder must exist before the move, since Qt looks for the home Trash inside it.
    Percorsi::assicura(casaDati.toStdString());
    QString dove;
    if (!QFile::moveToTrash(QString::fromStdString(percorso), &dove)) return false;
    if (dove.isEmpty() || !QDir::isAbsolutePath(dove)) return false;
    // Only a location in the "files" folder of a Trash counts: the home's "Trash", a volume's
    // ".Trash-<uid>" or ".Trash/<uid>".
    QDir files = QFileInfo(dove).absoluteDir();
    if (files.dirName() != QStringLiteral("files")) return false;
    QDir cestino = files;
    if (!cestino.cdUp()) return false;
    const QString nome = cestino.dirName();
    // cdUp() changes the object it is called on, so the parent is reached on a copy. For
    // .Trash/1000/files/a the folder above "files" is "1000", and only its parent has the name to
    // recognise.
    QDir sopra = cestino;
    const bool inUnCestino = nome == QStringLiteral("Trash") || nome.startsWith(QStringLiteral(".Trash-")) ||
                             (sopra.cdUp() && sopra.dirName() == QStringLiteral(".Trash"));
    if (!inUnCestino) return false;
    // Both halves are needed: the item is at its new place and no longer at the old one.
    return Percorsi::esiste(dove.toStdString()) && !Percorsi::esiste(percorso);
}

} // namespace Cestino
