#include "workspace/ui/DownloadSaver.h"

#include <QWidget>
#include <filesystem>

#include "data/Charset.h"
#include "gui/Notifier.h"
#include "gui/QtText.h"
#include "http/WinHttpObjectRequest.h"
#include "workspace/DownloadName.h"
#include "workspace/FileWrite.h"

namespace tovanu {

DownloadSaver::DownloadSaver(BrowserPane& pane, AskSavePath askSavePath, QWidget* progressParent)
    : pane_(pane), askSavePath_(std::move(askSavePath)), progressParent_(progressParent) {}

bool DownloadSaver::Save(const std::string& url) {
    std::string cookies = pane_.CookieTextFor(url);
    std::string headers;
    int status = 0;
    WinHttpObjectRequestOptions options;
    options.method = 0;
    options.requestCookies = &cookies;
    options.replyHeaders = &headers;
    options.statusCode = &status;
    const std::string bytes = WinHttpObjectRequest(url, options);
    if (status < 200 || status >= 300 || bytes.empty()) {
        Notify(charset::Gbk("下载失败，文件没有保存") +
               (status > 0 ? " (HTTP " + std::to_string(status) + ")" : std::string()));
        return false;
    }
    const std::string rawName = ProposedDownloadName(headers, url);
    QString name = QString::fromUtf8(rawName);
    if (name.contains(QChar::ReplacementCharacter)) name = FromGbk(rawName);
    const QString chosen = askSavePath_ ? askSavePath_(name) : QString();
    if (chosen.isEmpty()) return false;
    const std::filesystem::path path(chosen.toStdU16String());
    std::string error;
    if (!WriteFileWhole(path, bytes, &error)) {
        Notify(charset::Gbk("文件保存失败：") + ToGbk(chosen) + " (" + error + ")");
        return false;
    }
    Notify(charset::Gbk("下载完成"));
    return true;
}

}  // namespace tovanu
