// A browser profile shared by every pane that keeps its storage in the same
// directory, with the cookies it holds.
//
// The engine cannot open one storage directory from two profiles, so panes
// that name the same directory share one profile and one cookie jar; panes
// without a directory share one in-memory profile. The engine reports cookie
// changes but never lists the cookies it loads from disk, so the profile
// keeps its own list of them: every change is recorded and, for a profile on
// disk, mirrored to a file beside the engine's jar that is read back when the
// profile is made again in a later run.
#pragma once

#include <QNetworkCookie>
#include <QString>
#include <memory>
#include <vector>

class QTimer;
class QWebEngineProfile;

namespace tovanu::engine {

class SharedProfile {
public:
    // `storagePath`: an absolute, clean directory path, or empty for memory.
    static SharedProfile* Acquire(const QString& storagePath);
    // Deletes the profile with its last user; pages that use it must be gone.
    void Release();

    QWebEngineProfile* Profile() const { return profile_; }
    const QString& StoragePath() const { return storagePath_; }
    const std::vector<QNetworkCookie>& Cookies() const { return cookies_; }
    void ClearCookies();

    ~SharedProfile();

private:
    explicit SharedProfile(const QString& storagePath);
    void OnCookieAdded(const QNetworkCookie& cookie);
    void OnCookieRemoved(const QNetworkCookie& cookie);
    void ScheduleSave();
    void Save();
    void Load();
    QString MirrorPath() const;

    QString storagePath_;
    QWebEngineProfile* profile_;
    std::vector<QNetworkCookie> cookies_;
    std::unique_ptr<QTimer> saveTimer_;
    int users_ = 0;
};

}  // namespace tovanu::engine
