/*
 * Prepares save dialogs and keeps the last used folder in a static string, so it lasts only as
 * long as the process. RememberSaveFolder is to be called with the chosen path; the next
 * PrepareSaveDialog then picks it up through SaveFolder.
 */
#include "gui/SaveDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QStandardPaths>
#include <QTreeView>
#include <algorithm>

#include "gui/FileDateProxy.h"

namespace tovanu {

namespace {

QString& LastFolder() {
    static QString folder;
    return folder;
}

}  // namespace

QString SaveFolder() {
    // The folder may have been removed since, so it is checked on each call; Documents and then
    // the home directory follow.
    if (!LastFolder().isEmpty() && QFileInfo(LastFolder()).isDir()) return LastFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

void RememberSaveFolder(const QString& chosenPath) {
    if (chosenPath.isEmpty()) return;
    // Drops the last path component: "/a/b/c.txt" gives "/a/b".
    LastFolder() = QFileInfo(chosenPath).absolutePath();
}

void PrepareSaveDialog(QFileDialog& dialog, const QString& proposedName) {
    dialog.setLocale(QLocale(QLocale::Chinese, QLocale::China));
    dialog.setProxyModel(new FileDateProxy(&dialog));
    // Room for a whole date in the file list ("2026/12/16 22:04").
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        // The sample date has two digits in month, day, hour and minute, so shorter dates fit as
        // well.
        const QString longest =
            QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(22, 48)), QLocale::ShortFormat);
        const int wide = list->fontMetrics().horizontalAdvance(longest) + 24;
        QHeaderView* header = list->header();
        if (header->sectionSize(FileDateProxy::kDateColumn) < wide)
            header->resizeSection(FileDateProxy::kDateColumn, wide);
    }
    // Only enlarges: a 700 by 600 dialog becomes 860 by 600.
    dialog.resize(std::max(dialog.width(), 860), std::max(dialog.height(), 480));
    dialog.setDirectory(SaveFolder());
    dialog.selectFile(proposedName);
}

}  // namespace tovanu
