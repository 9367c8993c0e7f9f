#include "gui/SaveDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include "gui/FileDateProxy.h"

namespace tovanu {

namespace {

QString& LastFolder() {
    static QString folder;
    return folder;
}

}  // namespace

QString SaveFolder() {
    if (!LastFolder().isEmpty() && QFileInfo(LastFolder()).isDir()) return LastFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

void RememberSaveFolder(const QString& chosenPath) {
    if (chosenPath.isEmpty()) return;
    LastFolder() = QFileInfo(chosenPath).absolutePath();
}

void PrepareSaveDialog(QFileDialog& dialog, const QString& proposedName) {
    dialog.setLocale(QLocale(QLocale::Chinese, QLocale::China));
    dialog.setProxyModel(new FileDateProxy(&dialog));
    dialog.setDirectory(SaveFolder());
    dialog.selectFile(proposedName);
}

}  // namespace tovanu
