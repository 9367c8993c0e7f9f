// Saves a file that the member centre offers: fetches it with the cookies
// the pane would send to its address, proposes a name, asks where to save
// it and writes it whole. A failed fetch writes nothing and says so.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "gui/BrowserPane.h"

class QWidget;

namespace tovanu {

class DownloadSaver {
public:
    using AskSavePath = std::function<QString(const QString& name)>;

    DownloadSaver(BrowserPane& pane, AskSavePath askSavePath, QWidget* progressParent);

    // True when the file was written.
    bool Save(const std::string& url);

private:
    BrowserPane& pane_;
    AskSavePath askSavePath_;
    QWidget* progressParent_;
};

}  // namespace tovanu
