/*
 * Hands out one reference-counted engine profile for each storage path and keeps a list of its
 * cookies. Acquire finds the profile in a process-wide map or makes it; the constructor reads the
 * mirror file before it connects to the cookie store, so reported changes are merged into the
 * loaded list. Each change restarts a short timer, after which Save rewrites the whole mirror. The
 * last Release removes the map entry and destroys the object. Map and counter have no lock, so
 * calls belong on one thread.
 */
#include "SharedProfile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <map>

#include "CookieMatch.h"
#include "EngineLanguage.h"

namespace tovanu::engine {

namespace {

constexpr char kMirrorFileName[] = "tovanu-cookies";

std::map<QString, SharedProfile*>& Profiles() {
    static std::map<QString, SharedProfile*> profiles;
    return profiles;
}

QWebEngineProfile* MakeProfile(const QString& storagePath) {
    if (storagePath.isEmpty()) {
        auto* profile = new QWebEngineProfile;  // off the record
        SetProgramLanguage(*profile);
        return profile;
    }
    // The name must differ between directories and stay the same across runs, so it comes from the
    // path: 16 hex digits, that is 8 of the 20 bytes of its SHA-1.
    const QByteArray digest =
        QCryptographicHash::hash(storagePath.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    // A named profile writes its first settings file below the user's data
    // directory before it can be told where to keep its storage: let that
    // directory be the storage directory while the profile is made.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // Unset and empty both read as an empty array, so whether the variable existed is kept
    // separately to restore it exactly.
    const bool hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(storagePath));
    auto* profile = new QWebEngineProfile(QStringLiteral("tovanu-") + QString::fromLatin1(digest));
    if (hadDataHome) {
        qputenv("XDG_DATA_HOME", dataHome);
    } else {
        qunsetenv("XDG_DATA_HOME");
    }
    profile->setPersistentStoragePath(storagePath);
    profile->setCachePath(storagePath);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    // Session cookies too: the member-centre session outlives the program.
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    // Downloads go through the program; should the engine still place a
    // file, it stays in the storage directory.
    profile->setDownloadPath(storagePath);
    SetProgramLanguage(*profile);
    return profile;
}

// One cookie per line: name, value, domain, path, expiry (ms since the
// epoch, empty for a session cookie), "s" when secure, "h" when HttpOnly;
// fields base64-encoded where they may hold anything, separated by spaces.
QByteArray CookieLine(const QNetworkCookie& cookie) {
    // A session cookie gets "-" here, which ParseCookieLine takes as no expiry date. An empty
    // value encodes to nothing and leaves two spaces in a row, which split() there keeps as an
    // empty field.
    const QByteArray expiry = cookie.isSessionCookie()
                                  ? QByteArray("-")
                                  : QByteArray::number(cookie.expirationDate().toMSecsSinceEpoch());
    return cookie.name().toBase64() + ' ' + cookie.value().toBase64() + ' ' +
           cookie.domain().toUtf8().toBase64() + ' ' + cookie.path().toUtf8().toBase64() + ' ' +
           expiry + ' ' + (cookie.isSecure() ? "s" : "-") + ' ' +
           (cookie.isHttpOnly() ? "h" : "-") + '\n';
}

// False when the line does not split into exactly seven fields or its expiry is no number; Load
// then skips that line and goes on. The cookie may be half filled in that case.
bool ParseCookieLine(const QByteArray& line, QNetworkCookie& cookie) {
    const QList<QByteArray> fields = line.trimmed().split(' ');
    if (fields.size() != 7) return false;
    cookie = QNetworkCookie(QByteArray::fromBase64(fields[0]), QByteArray::fromBase64(fields[1]));
    cookie.setDomain(QString::fromUtf8(QByteArray::fromBase64(fields[2])));
    cookie.setPath(QString::fromUtf8(QByteArray::fromBase64(fields[3])));
    if (fields[4] != "-") {
        bool ok = false;
        const qint64 ms = fields[4].toLongLong(&ok);
        if (!ok) return false;
        cookie.setExpirationDate(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    }
    cookie.setSecure(fields[5] == "s");
    cookie.setHttpOnly(fields[6] == "h");
    return !cookie.name().isEmpty() || !cookie.value().isEmpty();
}

}  // namespace

SharedProfile* SharedProfile::Acquire(const QString& storagePath) {
    SharedProfile*& shared = Profiles()[storagePath];
    if (!shared) shared = new SharedProfile(storagePath);
    ++shared->users_;
    return shared;
}

void SharedProfile::Release() {
    if (--users_ > 0) return;
    // The entry goes first, while its key storagePath_ still exists; a later Acquire builds a new
    // profile.
    Profiles().erase(storagePath_);
    delete this;
}

SharedProfile::SharedProfile(const QString& storagePath)
    : storagePath_(storagePath), profile_(MakeProfile(storagePath)) {
    Load();
    QWebEngineCookieStore* store = profile_->cookieStore();
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, profile_,
                     [this](const QNetworkCookie& cookie) { OnCookieAdded(cookie); });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, profile_,
                     [this](const QNetworkCookie& cookie) { OnCookieRemoved(cookie); });
}

SharedProfile::~SharedProfile() {
    // A pending write happens now, because the timer dies with the object. The cookie store's
    // lambdas hold this pointer and end with profile_, their context object.
    if (saveTimer_ && saveTimer_->isActive()) Save();
    saveTimer_.reset();
    delete profile_;
}

void SharedProfile::ClearCookies() {
    // The list is emptied at once, so Cookies() does not wait for the engine to report each
    // removal; such reports then find nothing to erase.
    cookies_.clear();
    profile_->cookieStore()->deleteAllCookies();
    ScheduleSave();
}

void SharedProfile::OnCookieAdded(const QNetworkCookie& cookie) {
    bool replaced = false;
    for (auto& known : cookies_) {
        if (SameCookie(known, cookie)) {
            known = cookie;
            replaced = true;
            break;
        }
    }
    if (!replaced) cookies_.push_back(cookie);
    ScheduleSave();
}

void SharedProfile::OnCookieRemoved(const QNetworkCookie& cookie) {
    std::erase_if(cookies_, [&](const QNetworkCookie& known) { return SameCookie(known, cookie); });
    ScheduleSave();
}

QString SharedProfile::MirrorPath() const {
    return storagePath_ + u'/' + QString::fromLatin1(kMirrorFileName);
}

void SharedProfile::ScheduleSave() {
    if (storagePath_.isEmpty()) return;
    if (!saveTimer_) {
        saveTimer_ = std::make_unique<QTimer>();
        saveTimer_->setSingleShot(true);
        saveTimer_->setInterval(200);
        QObject::connect(saveTimer_.get(), &QTimer::timeout, [this] { Save(); });
    }
    // Starting a running timer begins its 200 ms again, so a burst becomes one write: changes at
    // 0, 150 and 300 ms are saved once, at about 500 ms.
    saveTimer_->start();
}

void SharedProfile::Save() {
    // QSaveFile writes to a temporary file and replaces the mirror only in commit(), so a failed
    // write leaves the previous mirror in place.
    QSaveFile file(MirrorPath());
    if (!file.open(QIODevice::WriteOnly)) return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto& cookie : cookies_) {
        if (!cookie.isSessionCookie() && cookie.expirationDate() <= now) continue;
        file.write(CookieLine(cookie));
    }
    file.commit();
}

void SharedProfile::Load() {
    if (storagePath_.isEmpty()) return;
    QFile file(MirrorPath());
    if (!file.open(QIODevice::ReadOnly)) return;
    while (!file.atEnd()) {
        QNetworkCookie cookie;
        if (ParseCookieLine(file.readLine(64 * 1024), cookie)) cookies_.push_back(cookie);
    }
}

}  // namespace tovanu::engine
