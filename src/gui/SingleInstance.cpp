#include "gui/SingleInstance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>

#include "data/Charset.h"
#include "gui/Notifier.h"

namespace tovanu {

namespace {

constexpr char kRaiseRequest[] = "raise\n";
constexpr char kRaiseAnswer[] = "ok\n";

QString PathText(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& runDirectory,
                               std::function<void()> raise)
    : lock_(QDir(PathText(runDirectory)).filePath(QString::fromLatin1(kLockFileName))),
      serverName_(ServerName(runDirectory)),
      raise_(raise ? std::move(raise) : std::function<void()>(&RaiseVisibleWindows)) {
    // A lock left by a copy that crashed is taken over once its process is
    // gone, however recent.
    lock_.setStaleLockTime(0);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&server_, &QLocalServer::newConnection, [this] { OnConnection(); });
}

QString SingleInstance::ServerName(const std::filesystem::path& runDirectory) {
    const QString directory = QDir(PathText(runDirectory)).canonicalPath();
    const QByteArray digest =
        QCryptographicHash::hash(directory.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("tovanu-") + QString::fromLatin1(digest.left(32));
}

bool SingleInstance::Acquire() {
    if (!lock_.tryLock(0)) return lock_.error() != QLockFile::LockFailedError;
    if (!server_.listen(serverName_)) {
        // A socket left behind by a copy that crashed: the lock says it is gone.
        QLocalServer::removeServer(serverName_);
        server_.listen(serverName_);
    }
    return true;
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
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    socket.connectToServer(serverName_);
    if (socket.state() != QLocalSocket::UnconnectedState) loop.exec();
    return answered;
}

int SingleInstance::HandOver() {
    if (RaiseOther()) return 0;
    Notify(charset::Gbk("程序已在此目录中运行，请使用已打开的窗口。"));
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
