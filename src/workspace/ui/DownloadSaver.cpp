/*
 * Downloads one address into memory and writes it to a path the user picks. Save drives the steps:
 * Fetch gets the body, status and headers, the headers and address give a proposed name, the
 * callback returns a path, and only then is the file written. Fetch blocks its caller but keeps
 * the progress window alive by running events from a waiting hook, which also passes a click on
 * cancel to the request.
 */
#include "workspace/ui/DownloadSaver.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <filesystem>

#include "data/Charset.h"
#include "data/Events.h"
#include "data/FileWrite.h"
#include "gui/Notifier.h"
#include "gui/QtText.h"
#include "gui/RunningWork.h"
#include "http/WinHttpObjectRequest.h"
#include "workspace/DownloadName.h"

namespace tovanu {

namespace {

// Changes unit at 1024 and 1024 * 1024: 1536 gives "1.5 KB", while 1048575 is still below the MB
// limit and rounds to "1024.0 KB".
QString SizeText(std::int64_t bytes) {
    if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024) return QStringLiteral("%1 KB").arg(bytes / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(bytes / (1024.0 * 1024.0), 0, 'f', 1);
}

}  // namespace

// A total of zero or less means the size is unknown, and only the received part is shown.
QString ReceivedText(std::int64_t bytes, std::int64_t total) {
    QString text = QStringLiteral("正在下载文件，已收到 ") + SizeText(bytes);
    if (total > 0) text += QStringLiteral(" / ") + SizeText(total);
    return text;
}

DownloadSaver::DownloadSaver(BrowserPane& pane, AskSavePath askSavePath, QWidget* progressParent)
    : pane_(pane), askSavePath_(std::move(askSavePath)), progressParent_(progressParent) {}

std::string DownloadSaver::Fetch(const std::string& url, std::string& headers, int& status,
                                 bool& cancelled) {
    // Minimum and maximum both 0 make Qt show a busy bar until a total size is known.
    QProgressDialog progress(ReceivedText(0, -1), QStringLiteral("取消"), 0, 0, progressParent_);
    progress.setObjectName(QStringLiteral("下载进度"));
    progress.setWindowTitle(QStringLiteral("文件下载"));
    // Modal, so that while events run below only its cancel button takes input.
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    // Otherwise the window would reset and hide itself on reaching its maximum, before the request
    // has returned.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    std::atomic<bool> cancel{false};
    progress.show();

    std::string cookies = pane_.CookieTextFor(url);
    WinHttpObjectRequestOptions options;
    options.method = 0;
    // The options hold plain pointers to these locals and to the caller's variables, so all must
    // outlive the request.
    options.requestCookies = &cookies;
    options.replyHeaders = &headers;
    options.statusCode = &status;
    options.cancel = &cancel;
    options.progress = [&progress](std::int64_t received, std::int64_t total) {
        // The bar runs in thousandths because Qt's range is an int, which byte counts above 2 GB
        // would overflow. 1,500,000 of 6,000,000 bytes sets 250; the min keeps a larger received
        // count at 1000.
        if (total > 0) {
            progress.setMaximum(1000);
            progress.setValue(
                static_cast<int>(std::min<std::int64_t>(received, total) * 1000 / total));
        }
        progress.setLabelText(ReceivedText(received, total));
    };
    std::string bytes;
    {
        // The call lets events run while it waits; here user input too, which
        // the modal progress window (and the running work's rule) keeps to its
        // cancel button. Cancel cuts the transfer off at once.
        RunningWork work({&progress}, &progress, nullptr);
        // Declared after `work`, which it captures by reference, so it is destroyed first.
        ScopedWaitingHook hook([&progress, &cancel, &work] {
            QCoreApplication::processEvents();
            if (progress.wasCanceled()) {
                cancel = true;
                work.Stop();
            }
        });
        bytes = WinHttpObjectRequest(url, options);
    }
    // Taken from the flag and not from wasCanceled(), since closing a QProgressDialog also counts
    // as cancelling it.
    cancelled = cancel;
    progress.close();
    return cancelled ? std::string() : bytes;
}

bool DownloadSaver::Save(const std::string& url) {
    std::string headers;
    int status = 0;
    bool cancelled = false;
    const std::string bytes = Fetch(url, headers, status, cancelled);
    if (cancelled) return false;
    // An empty body counts as a failure even with a 2xx status. The status is added to the message
    // only when it is above 0, as in " (HTTP 404)".
    if (status < 200 || status >= 300 || bytes.empty()) {
        Notify(charset::Gbk("下载失败，文件没有保存") +
               (status > 0 ? " (HTTP " + std::to_string(status) + ")" : std::string()));
        return false;
    }
    const std::string rawName = ProposedDownloadName(headers, url);
    // The name's bytes may be UTF-8 or GBK. Bytes invalid as UTF-8 decode to the replacement
    // character, and then the name is read again as GBK.
    QString name = QString::fromUtf8(rawName);
    if (name.contains(QChar::ReplacementCharacter)) name = FromGbk(rawName);
    const QString chosen = askSavePath_ ? askSavePath_(name) : QString();
    // No callback, or an empty path from it, ends the save without a message.
    if (chosen.isEmpty()) return false;
    const std::filesystem::path path(chosen.toStdU16String());
    // A code that tests true is a failure.
    if (const auto code = WriteFileWhole(path, bytes)) {
        Notify(charset::Gbk("文件保存失败：") + ToGbk(chosen) + charset::Gbk("（") +
               FailureText(code) + charset::Gbk("）"));
        return false;
    }
    Notify(charset::Gbk("下载完成"));
    return true;
}

}  // namespace tovanu
