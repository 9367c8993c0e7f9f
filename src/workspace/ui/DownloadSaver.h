// Saves a file that the member centre offers: fetches it with the cookies
// the pane would send to its address, proposes a name, asks where to save
// it and writes it whole. While the file arrives a progress window shows
// the bytes received and offers cancel; a failed or cancelled fetch writes
// nothing.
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
    // The reply body; empty when the fetch failed or was cancelled.
    std::string Fetch(const std::string& url, std::string& headers, int& status, bool& cancelled);

    BrowserPane& pane_;
    AskSavePath askSavePath_;
    QWidget* progressParent_;
};

// "已收到 1.5 MB" and the like: the size in B, KB or MB.
QString ReceivedText(std::int64_t bytes, std::int64_t total);

}  // namespace tovanu
