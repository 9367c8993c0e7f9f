/*
 * Drives one web page inside a widget: it loads addresses, runs scripts, sends POST requests from
 * the page, answers cookie queries and shows a notice while a load runs or after it failed. Calls
 * that need a page go through Page(), which on first use acquires a shared profile and wires a new
 * page to the pane's handlers. loading_ decides whether a POST goes out at once or waits for
 * loadFinished; its answer returns as a console message and is matched by id in posts_. A changed
 * storage directory replaces page and profile together from the event loop and reopens the current
 * address.
 */
#include "WebEnginePane.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <algorithm>

#include "CookieMatch.h"
#include "EnginePage.h"
#include "EngineSettings.h"
#include "SharedProfile.h"

namespace tovanu::engine {

namespace {

// The result is the key under which SharedProfile shares profiles, so different spellings of a
// directory must give one string: /a/b/../c/ and /a/c both become /a/c. An empty path stays empty
// and means storage in memory.
QString CleanDirectory(const std::filesystem::path& directory) {
    if (directory.empty()) return {};
    const QString path = QString::fromStdU16String(directory.u16string());
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// toString() gives nothing useful for lists and maps, so they become compact JSON: a script result
// [1, 2] gives the text [1,2], while true gives true. An invalid or null result gives an empty
// string.
std::string VariantText(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return {};
    switch (value.typeId()) {
        case QMetaType::QVariantList:
        case QMetaType::QVariantMap:
        case QMetaType::QStringList:
            return QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact).toStdString();
        default:
            return value.toString().toStdString();
    }
}

// Sends the POST from the page and reports status and text through one
// console message: tag + JSON [status, text].
constexpr char16_t kPostScript[] =
    uR"JS((function (a) {
  function done(status, text) { console.log(a.tag + JSON.stringify([status, text])); }
  try {
    var raw = atob(a.body), body = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; ++i) body[i] = raw.charCodeAt(i);
    var request = new XMLHttpRequest();
    request.open('POST', a.url, true);
    request.withCredentials = true;
    a.headers.forEach(function (h) { try { request.setRequestHeader(h[0], h[1]); } catch (e) {} });
    request.onloadend = function () { done(request.status, request.responseText || ''); };
    request.send(body);
  } catch (e) {
    done(0, '');
  }
})(%1))JS";

// Chromium's net::ERR_ABORTED: the load was stopped or replaced.
constexpr int kAbortedError = -3;

// What went wrong, in words a user understands, with the engine's code for
// whoever helps them.
QString FailureNotice(const QWebEngineLoadingInfo& loading) {
    QString reason;
    switch (loading.errorDomain()) {
        case QWebEngineLoadingInfo::DnsErrorDomain:
            reason = QStringLiteral("找不到该网站，域名无法解析");
            break;
        case QWebEngineLoadingInfo::ConnectionErrorDomain:
            reason = QStringLiteral("无法连接到网站，或网站没有应答");
            break;
        case QWebEngineLoadingInfo::CertificateErrorDomain:
            reason = QStringLiteral("网站的安全证书有问题");
            break;
        default:
            reason = QStringLiteral("网页无法打开");
            break;
    }
    const QString host = loading.url().host();
    return QStringLiteral("网页打开失败") +
           (host.isEmpty() ? QString() : QStringLiteral("（") + host + QStringLiteral("）")) +
           QStringLiteral("：") + reason + QStringLiteral("（错误代码 ") +
           QString::number(loading.errorCode()) + QStringLiteral("）。\n") +
           QStringLiteral("请检查网络连接和绑定的域名，然后重新打开。");
}

}  // namespace

WebEnginePane::WebEnginePane(QWidget* parent)
    : QWidget(parent), view_(new QWebEngineView(this)), notice_(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Only the view is in the layout; the notice is a child placed by hand, so that it can lie
    // over the page.
    layout->addWidget(view_);
    notice_->setObjectName(QStringLiteral("网页状态提示"));
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setWordWrap(true);
    notice_->setStyleSheet(
        QStringLiteral("QLabel { background: #fff8d0; color: #202020; border: 1px solid #d0b040; "
                       "padding: 6px; }"));
    notice_->hide();
    // Two random 64-bit numbers in base 36 make the tag differ from pane to pane; OnConsoleMessage
    // takes only messages that begin with it.
    postTag_ = QStringLiteral("\x01tovanu-post:") +
               QString::number(QRandomGenerator::system()->generate64(), 36) +
               QString::number(QRandomGenerator::system()->generate64(), 36) + u':';
}

WebEnginePane::~WebEnginePane() {
    // The view goes first, so that it no longer shows the page when DetachPage deletes it. The
    // page is a child of the pane, not of the view, and so is still there.
    delete view_;
    DetachPage();
}

QString WebEnginePane::WantedStoragePath() const {
    return cookieJarDirectory_.isEmpty() ? localStorageDirectory_ : cookieJarDirectory_;
}

EnginePage* WebEnginePane::Page() {
    if (!page_) AttachPage();
    return page_;
}

void WebEnginePane::AttachPage() {
    profile_ = SharedProfile::Acquire(WantedStoragePath());
    page_ = new EnginePage(profile_->Profile(), this);
    page_->onNavigationRequest = [this](const QUrl& url) {
        if (events_.urlLoadBegins)
            events_.urlLoadBegins(url.toString(QUrl::FullyEncoded).toStdString());
    };
    page_->onConsoleMessage = [this](const QString& message) { OnConsoleMessage(message); };
    connect(page_, &QWebEnginePage::loadStarted, this, [this] { loading_ = true; });
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        loading_ = false;
        // Requests asked for while the page loaded go out from the page now.
        if (!waitingPosts_.isEmpty()) {
            // The exchange empties the queue, so no script is sent twice. The zero timer runs them
            // after this handler has returned, and the page may be gone by then, hence the check.
            QTimer::singleShot(0, this, [this, scripts = std::exchange(waitingPosts_, {})] {
                if (!page_) return;
                for (const QString& script : scripts)
                    page_->runJavaScript(script, QWebEngineScript::ApplicationWorld);
            });
        }
        if (!events_.loadFinished) return;
        events_.loadFinished(page_->url().toString(QUrl::FullyEncoded).toStdString(), ok);
    });
    connect(page_, &QWebEnginePage::certificateError, this,
            [](const QWebEngineCertificateError& error) {
                QWebEngineCertificateError copy = error;
                if (EngineSettings::Accept(copy)) {
                    copy.acceptCertificate();
                } else {
                    copy.rejectCertificate();
                }
            });
    connect(page_, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& loading) { OnLoadingChanged(loading); });
    // Saving the page would write files of the engine's own choosing.
    page_->action(QWebEnginePage::SavePage)->setVisible(false);
    view_->setPage(page_);

    // The connection is kept because other panes may keep the profile alive after this page is
    // gone; DetachPage has to end it explicitly.
    downloads_ = connect(profile_->Profile(), &QWebEngineProfile::downloadRequested, this,
                         &WebEnginePane::OnDownloadRequested);
}

void WebEnginePane::DetachPage() {
    if (!page_) return;
    disconnect(downloads_);
    loading_ = false;
    waitingPosts_.clear();
    // Requests of the old page can no longer report; they count as failed.
    auto posts = std::exchange(posts_, {});
    for (auto& [id, done] : posts) {
        QTimer::singleShot(0, this, [done = std::move(done)] { done(0, {}); });
    }
    // The profile goes only after the page that uses it.
    SharedProfile* profile = std::exchange(profile_, nullptr);
    EnginePage* page = std::exchange(page_, nullptr);
    // Callbacks and connections are cut before the delete, so that nothing the page reports while
    // it is destroyed reaches the pane, whose page_ is already null.
    page->onNavigationRequest = nullptr;
    page->onConsoleMessage = nullptr;
    page->disconnect(this);
    delete page;
    profile->Release();
}

void WebEnginePane::SwitchStorageLater() {
    // Without a page, the next AttachPage reads the new directory anyway. A switch already queued
    // reads the directories when it runs, so setting both in a row replaces the page once.
    if (!page_ || switchPending_ || WantedStoragePath() == profile_->StoragePath()) return;
    // Not from inside a page callback: the page may be the caller.
    switchPending_ = true;
    QTimer::singleShot(0, this, [this] {
        switchPending_ = false;
        // Checked again because the page or the directories may have changed since the timer was
        // set, for instance back to the path in use.
        if (!page_ || WantedStoragePath() == profile_->StoragePath()) return;
        const QUrl url = page_->url();
        DetachPage();
        AttachPage();
        if (url.isValid() && !url.isEmpty()) {
            loading_ = true;
            page_->setUrl(url);
        }
    });
}

void WebEnginePane::Navigate(const std::string& url) {
    EnginePage* page = Page();
    // Loading from now on, though the engine reports the start only later.
    loading_ = true;
    page->setUrl(QUrl(QString::fromStdString(url)));
}

std::string WebEnginePane::CurrentUrl() const {
    if (!page_) return {};
    return page_->url().toString(QUrl::FullyEncoded).toStdString();
}

void WebEnginePane::SetLocalStorageDirectory(const std::filesystem::path& directory) {
    localStorageDirectory_ = CleanDirectory(directory);
    SwitchStorageLater();
}

void WebEnginePane::SetCookieJarDirectory(const std::filesystem::path& directory) {
    cookieJarDirectory_ = CleanDirectory(directory);
    SwitchStorageLater();
}

void WebEnginePane::ClearCookies() {
    // Makes the profile if there is none yet, so that cookies stored on disk by an earlier run are
    // cleared too.
    Page();
    profile_->ClearCookies();
}

std::string WebEnginePane::CookieText() const {
    if (!page_) return {};
    // The qualified name is needed: inside the class, CookieTextFor alone means the member
    // function.
    return engine::CookieTextFor(profile_->Cookies(), page_->url()).toStdString();
}

std::string WebEnginePane::CookieTextFor(const std::string& url) const {
    if (!profile_) return {};
    return engine::CookieTextFor(profile_->Cookies(), QUrl(QString::fromStdString(url)))
        .toStdString();
}

void WebEnginePane::RunScript(const std::string& script, std::function<void(std::string)> done) {
    Page()->runJavaScript(QString::fromStdString(script), QWebEngineScript::MainWorld,
                          [done = std::move(done)](const QVariant& result) {
                              if (done) done(VariantText(result));
                          });
}

std::string WebEnginePane::RunScriptAndWait(const std::string& script, int timeoutMs) {
    struct Wait {
        bool finished = false;
        std::string result;
        QEventLoop loop;
    };
    // Shared with the callback, because the script may answer after the timeout, when this
    // function has returned; the callback then still writes to a live object.
    auto wait = std::make_shared<Wait>();
    RunScript(script, [wait](std::string result) {
        wait->result = std::move(result);
        wait->finished = true;
        wait->loop.quit();
    });
    if (!wait->finished) {
        QTimer::singleShot(timeoutMs, &wait->loop, &QEventLoop::quit);
        // Other events, the pane's own included, are handled during this wait, so the page's state
        // may differ afterwards. A timeout ends the loop with the result still empty.
        wait->loop.exec();
    }
    return wait->result;
}

void WebEnginePane::PostFromPage(const std::string& url, const BrowserHeaders& headers,
                                 const std::string& body, PostDone done) {
    EnginePage* page = Page();
    const quint64 id = nextPostId_++;
    // Stored before the script can run, so that its report finds the callback under this id.
    posts_[id] = std::move(done);
    QJsonArray headerList;
    for (const auto& [name, value] : headers) {
        headerList.append(QJsonArray{QString::fromStdString(name), QString::fromStdString(value)});
    }
    // The arguments are pasted into the script as one JSON object. JSON holds only text, so the
    // body travels as base64, which the script turns back into bytes before sending.
    const QJsonObject arguments{
        {QStringLiteral("url"), QString::fromStdString(url)},
        {QStringLiteral("headers"), headerList},
        {QStringLiteral("body"), QString::fromLatin1(QByteArray::fromStdString(body).toBase64())},
        {QStringLiteral("tag"), postTag_ + QString::number(id) + u':'},
    };
    const QString script =
        QString::fromUtf16(kPostScript)
            .arg(QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)));
    // From inside the page means from the loaded page: a page still loading
    // would send it from its empty predecessor, without the site's origin.
    if (loading_) {
        waitingPosts_.push_back(script);
        return;
    }
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

void WebEnginePane::OnConsoleMessage(const QString& message) {
    if (!message.startsWith(postTag_)) return;
    // The tag itself contains colons, so the search starts behind it: after the tag, 7:[200,"ok"]
    // gives id 7, status 200 and the text ok.
    const qsizetype idEnd = message.indexOf(u':', postTag_.size());
    if (idEnd < 0) return;
    const quint64 id = message.mid(postTag_.size(), idEnd - postTag_.size()).toULongLong();
    const auto found = posts_.find(id);
    // An id that is no number reads as 0, and ids start at 1, so it finds nothing. A found entry
    // is erased, so a second report for the same id is ignored.
    if (found == posts_.end()) return;
    PostDone done = std::move(found->second);
    posts_.erase(found);
    const QJsonArray reply = QJsonDocument::fromJson(message.mid(idEnd + 1).toUtf8()).array();
    const int status = reply.at(0).toInt();
    std::string text = reply.at(1).toString().toStdString();
    // Later, outside the engine's callback.
    QTimer::singleShot(0, this, [done = std::move(done), status, text = std::move(text)]() mutable {
        if (done) done(status, std::move(text));
    });
}

void WebEnginePane::OnDownloadRequested(QWebEngineDownloadRequest* download) {
    // The profile signals every pane that shares it; a download from another pane's page is left
    // to that pane.
    if (!page_ || download->page() != page_) return;
    const std::string url = download->url().toString(QUrl::FullyEncoded).toStdString();
    // The program fetches the file itself; the engine does not. Saving the
    // page itself is not a download of the site's: it goes nowhere.
    download->cancel();
    if (download->isSavePageDownload()) return;
    if (events_.downloadRequested) events_.downloadRequested(url);
}

void WebEnginePane::OnLoadingChanged(const QWebEngineLoadingInfo& loading) {
    switch (loading.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            ShowNotice(QStringLiteral("正在打开网页，请稍候……"));
            break;
        // For example, a 404 arrives here in the HTTP status domain and only hides the notice,
        // while a host name that does not resolve shows the failure text.
        case QWebEngineLoadingInfo::LoadFailedStatus:
            // A page the server answered with an error status is shown as it is;
            // a load given up for another one (or for a download) is no failure.
            if (loading.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain &&
                loading.errorCode() != kAbortedError) {
                ShowNotice(FailureNotice(loading));
                break;
            }
            notice_->hide();
            break;
        default:
            notice_->hide();
            break;
    }
}

void WebEnginePane::ShowNotice(const QString& text) {
    notice_->setText(text);
    notice_->show();
    notice_->raise();
    PlaceNotice();
}

void WebEnginePane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceNotice();
}

void WebEnginePane::PlaceNotice() {
    // Across the top of the page, clear of its edges and of a scroll bar.
    const int margin = 16;
    // A pane 800 wide gives 560 and x = 120; one 300 wide gives 268 and x = 16; below 32 the width
    // stays 0 instead of turning negative.
    const int width = std::max(std::min(this->width() - 2 * margin, 560), 0);
    notice_->setFixedWidth(width);
    // The fixed width has to be set first, since the height of the wrapped text depends on it.
    notice_->adjustSize();
    notice_->move((this->width() - width) / 2, margin);
}

}  // namespace tovanu::engine
