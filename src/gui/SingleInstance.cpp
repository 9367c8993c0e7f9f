#include "gui/SingleInstance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>
#include <cerrno>

#include "data/Charset.h"
#include "gui/Notifier.h"

namespace tovanu {

namespace {

constexpr char kRaiseRequest[] = "raise\n";
constexpr char kRaiseAnswer[] = "ok\n";

QString PathText(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

// A directory of this user's that no one else may enter: not a link,
// owned by this user, mode 0700.
bool IsPrivateDirectory(const QByteArray& path) {
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && (status.st_mode & 0777) == 0700;
}

// A socket of this user's in a private directory.
bool IsOwnSocket(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    struct stat status {};
    return IsPrivateDirectory(QFile::encodeName(QFileInfo(path).path())) &&
           ::lstat(bytes.constData(), &status) == 0 && S_ISSOCK(status.st_mode) &&
           status.st_uid == ::geteuid();
}

// "config/instance" in the run directory, made when missing; empty when it
// is not this user's private directory.
QString PrivateDirectoryIn(const std::filesystem::path& runDirectory) {
    const QString config = QDir(PathText(runDirectory)).filePath(QStringLiteral("config"));
    const QString directory = config + QStringLiteral("/instance");
    QDir().mkpath(config);
    const QByteArray bytes = QFile::encodeName(directory);
    if (::mkdir(bytes.constData(), 0700) != 0 && errno != EEXIST) return {};
    struct stat status {};
    // Made by this user with another mode (a umask, a copy): made private.
    if (::lstat(bytes.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
        status.st_uid == ::geteuid() && (status.st_mode & 0777) != 0700)
        ::chmod(bytes.constData(), 0700);
    return IsPrivateDirectory(bytes) ? directory : QString();
}

}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& runDirectory,
                               std::function<void()> raise)
    : lock_(runDirectory / kLockFileName),
      serverPath_(ServerPath(runDirectory)),
      raise_(raise ? std::move(raise) : std::function<void()>(&RaiseVisibleWindows)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&server_, &QLocalServer::newConnection, [this] { OnConnection(); });
}

QString SingleInstance::ServerPath(const std::filesystem::path& runDirectory) {
    const QString canonical = QDir(PathText(runDirectory)).canonicalPath();
    const QByteArray digest =
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    QString path;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) &&
        IsPrivateDirectory(QFile::encodeName(runtime))) {
        path = runtime + QStringLiteral("/tovanu-") + QString::fromLatin1(digest.left(32));
    } else if (const QString directory = PrivateDirectoryIn(runDirectory); !directory.isEmpty()) {
        path = directory + QStringLiteral("/raise");
    }
    // Room for the name and for the temporary one the server may bind first.
    if (QFile::encodeName(path).size() + 16 >= static_cast<int>(sizeof(sockaddr_un::sun_path)))
        return {};
    return path;
}

SingleInstance::Start SingleInstance::Acquire() {
    switch (lock_.TryLock()) {
        case RunLock::State::Held:
            break;
        case RunLock::State::Busy:
            return Start::OtherCopyRuns;
        case RunLock::State::NotAFile:
            return Start::LockNotAFile;
        case RunLock::State::Unwritable:
            return Start::Run;
    }
    if (serverPath_.isEmpty()) return Start::Run;
    if (!server_.listen(serverPath_)) {
        // A socket left behind by a copy that crashed: the lock says it is gone.
        QLocalServer::removeServer(serverPath_);
        server_.listen(serverPath_);
    }
    return Start::Run;
}

void SingleInstance::OnConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine()) return;
            if (socket->readLine(64) == kRaiseRequest) {
                raise_();
                socket->write(kRaiseAnswer);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::RaiseOther(int timeoutMs) {
    QLocalSocket socket;
    QEventLoop loop;
    bool answered = false;
    QObject::connect(&socket, &QLocalSocket::connected, &loop,
                     [&socket] { socket.write(kRaiseRequest); });
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        if (!socket.canReadLine()) return;
        answered = socket.readLine(64) == kRaiseAnswer;
        loop.quit();
    });
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, [&loop] { loop.quit(); });
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, [&loop] { loop.quit(); });
    // Only a socket that this user made in a place only this user can make
    // one is asked: another user's would be told nothing and answer anything.
    if (serverPath_.isEmpty() || !IsOwnSocket(serverPath_)) return false;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    socket.connectToServer(serverPath_);
    if (socket.state() != QLocalSocket::UnconnectedState) loop.exec();
    return answered;
}

int SingleInstance::HandOver() {
    if (RaiseOther()) return 0;
    Notify(charset::Gbk("程序已在此目录中运行，请使用已打开的窗口。"));
    return 1;
}

int SingleInstance::RefuseLockNotAFile() {
    Notify(charset::Gbk("无法锁定运行目录（tovanu.lock 不是普通文件），请删除它后再启动"));
    return 1;
}

void SingleInstance::RaiseVisibleWindows() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        window->activateWindow();
    }
}

}  // namespace tovanu
