// What every save dialog of the program shares: Chinese throughout (its
// locale, and the dates of its file list), and the folder it opens in: the
// one the seller last saved into during this run, else the Documents folder.
#pragma once

#include <QString>

class QFileDialog;

namespace tovanu {

// Sets the dialog up and proposes `proposedName` in the folder to open in.
void PrepareSaveDialog(QFileDialog& dialog, const QString& proposedName);

// The folder a save dialog opens in now.
QString SaveFolder();

// Remembers the folder of `chosenPath` for the next save dialog.
void RememberSaveFolder(const QString& chosenPath);

}  // namespace tovanu
