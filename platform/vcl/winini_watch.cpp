// Watch on WIN.INI: file and folder changes, settled, become one WM_WININICHANGE.
#include "platform/vcl/winini_watch.h"

#include "platform/vcl/notifications.h"
#include "platform/vcl/qt_text.h"
#include "platform/win/profile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QString>
#include <QTimer>

namespace vcl {

namespace {

// Time WIN.INI changes are collected before one notification goes out (an editor writes in steps).
constexpr int kWinIniSettleMs = 150;

}  // namespace

// 'TWinIniWatch::Private' - the watcher, the settle timer and the state last announced.
struct TWinIniWatch::Private {
    QString iniPath;
    QString lastStamp;
    QFileSystemWatcher watcher;
    QTimer settle;

    // 'Stamp()' - what identifies one state of WIN.INI on disk.
    QString Stamp() const
    {
        QFileInfo info(iniPath);
        if (!info.exists())
            return QString();
        return QString::number(info.lastModified().toMSecsSinceEpoch()) + ":" + QString::number(info.size());
    }

    // 'Settled()' - WIN.INI changed on disk: every form hears WM_WININICHANGE.
    void Settled()
    {
        if (QFileInfo::exists(iniPath) && !watcher.files().contains(iniPath))
            watcher.addPath(iniPath);   // created, or replaced by an editor
        QString stamp = Stamp();
        if (stamp == lastStamp)
            return;
        lastStamp = stamp;
        PostWinIniChange("");
    }
};

// 'TWinIniWatch()' - starts watching the file and its folder (made when it is missing).
TWinIniWatch::TWinIniWatch() : d_(std::make_unique<Private>())
{
    d_->iniPath = detail::ToQ(win::WinIniPath());
    if (d_->iniPath.isEmpty())
        return;
    QString dir = QFileInfo(d_->iniPath).absolutePath();
    QDir().mkpath(dir);
    d_->watcher.addPath(dir);
    if (QFileInfo::exists(d_->iniPath))
        d_->watcher.addPath(d_->iniPath);
    d_->lastStamp = d_->Stamp();
    d_->settle.setSingleShot(true);
    d_->settle.setInterval(kWinIniSettleMs);
    Private* d = d_.get();
    QObject::connect(&d->watcher, &QFileSystemWatcher::fileChanged, &d->settle, [d] { d->settle.start(); });
    QObject::connect(&d->watcher, &QFileSystemWatcher::directoryChanged, &d->settle, [d] { d->settle.start(); });
    QObject::connect(&d->settle, &QTimer::timeout, &d->settle, [d] { d->Settled(); });
}

TWinIniWatch::~TWinIniWatch() = default;

bool TWinIniWatch::Watching() const { return !d_->iniPath.isEmpty(); }

}  // namespace vcl
