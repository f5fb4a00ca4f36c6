// One running instance per program: a local socket in the Windows directory of drive C:.
#include "platform/vcl/forms.h"
#include "platform/vcl/instance.h"
#include "platform/vcl/qt_text.h"
#include "platform/win/paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace vcl {

// What a later instance sends, and the running instance's answer.
constexpr const char* kRaiseRequest = "raise\n";
constexpr const char* kRaiseAnswer = "ok\n";
// How long a later instance waits for the running one.
constexpr int kConnectTimeoutMs = 2000;
constexpr int kAnswerTimeoutMs = 3000;
// Longest socket path the host takes (sun_path of 108 bytes with its zero).
constexpr int kMaxSocketPath = 107;
// A lock of a crashed instance counts as stale after this long.
constexpr int kStaleLockMs = 10000;

static QLocalServer* instanceServer = nullptr;

// 'InstanceSocketName()' - the socket of a program in C:\WINDOWS (a hashed name in the host's
// temporary directory when that path is too long for a socket).
static QString InstanceSocketName(const std::string& programName)
{
    std::string name = programName.empty() ? win::ProgramFileName() : programName;
    QString dir = detail::ToQ(win::HostPath("C:\\WINDOWS"));
    QDir().mkpath(dir);
    QString path = QDir(dir).absoluteFilePath(detail::ToQ(name).toLower() + ".instance");
    if (path.toUtf8().size() <= kMaxSocketPath)
        return path;
    QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QString("win16-%1").arg(QString::fromLatin1(hash));
}

// 'AnswerRaise()' - a later instance asked: bring the main form to the top.
static void AnswerRaise(QLocalSocket* socket)
{
    auto answer = [socket] {
        if (!socket->canReadLine())
            return;
        QByteArray line = socket->readLine();
        if (line == kRaiseRequest && Application && Application->MainForm())
            Application->Guard([] { Application->MainForm()->BringToFront(); });
        socket->write(kRaiseAnswer);
        socket->flush();
        socket->disconnectFromServer();
    };
    QObject::connect(socket, &QLocalSocket::readyRead, socket, answer);
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    answer();   // the request may be in before the connection is taken
}

// 'PreviousInstanceRunning()' - asks the socket; when nobody answers, this instance takes it.
bool PreviousInstanceRunning(const std::string& programName)
{
    QString name = InstanceSocketName(programName);
    QString lockPath = name.startsWith('/') ? name + ".lock" : QDir::temp().absoluteFilePath(name + ".lock");
    QLockFile lock(lockPath);
    lock.setStaleLockTime(kStaleLockMs);
    lock.tryLock(kConnectTimeoutMs);   // two instances starting at once decide one after the other

    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(kConnectTimeoutMs)) {
        probe.disconnectFromServer();
        return true;
    }
    QLocalServer::removeServer(name);   // left behind by an instance that did not end cleanly
    delete instanceServer;
    instanceServer = new QLocalServer(qApp);
    instanceServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (instanceServer->listen(name)) {
        QObject::connect(instanceServer, &QLocalServer::newConnection, instanceServer, [] {
            while (QLocalSocket* socket = instanceServer->nextPendingConnection())
                AnswerRaise(socket);
        });
    }
    return false;
}

// 'BringPreviousInstanceToTop()' - sends the raise request and waits for the answer.
bool BringPreviousInstanceToTop(const std::string& programName)
{
    QLocalSocket socket;
    socket.connectToServer(InstanceSocketName(programName));
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(kRaiseRequest);
    if (socket.bytesToWrite() > 0)
        socket.waitForBytesWritten(kConnectTimeoutMs);
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(kAnswerTimeoutMs))
            return false;
    return socket.readLine() == kRaiseAnswer;
}

}  // namespace vcl
