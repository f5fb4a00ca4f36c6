// The drive box and directory list over the drive mapping, and the directory tests.
#include "platform/vcl/filectrl.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qt_text.h"
#include "platform/win/paths.h"
#include "platform/win/text_case.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QStyle>

#include <map>

namespace vcl {

using detail::FromQ;
using detail::ToQ;

// The current directory of each drive, as DOS keeps one per drive.
static std::map<char, std::string> currentDirectories;

// 'RunChange()' - OnChange under the error guard.
static void RunChange(const TNotifyEvent& event, TObject* sender)
{
    if (event && Application)
        Application->Guard([&] { event(sender); });
}

// ---- TDriveComboBox ----

TDriveComboBox::TDriveComboBox(TWinControl* AParent) : TWinControl(nullptr, AParent, new QComboBox), combo_(static_cast<QComboBox*>(widget_))
{
    Fill();
    QObject::connect(combo_, &QComboBox::activated, combo_, [this](int index) {
        QString entry = combo_->itemText(index);
        if (!entry.isEmpty())
            SetDrive(entry[0].toLatin1());
    });
}

// 'TDriveComboBox::Fill()' - one "x:" entry for each mapped drive letter.
void TDriveComboBox::Fill()
{
    filling_ = true;
    combo_->clear();
    for (char letter = 'a'; letter <= 'z'; ++letter)
        if (!win::DriveRoot(letter).empty())
            combo_->addItem(QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon), QString(QChar(letter)) + ":");
    combo_->setCurrentIndex(combo_->findText(QString(QChar(drive_)) + ":"));
    filling_ = false;
}

// 'TDriveComboBox::SetDrive()' - chooses a mapped drive; a change runs OnChange.
void TDriveComboBox::SetDrive(char letter)
{
    letter = win::LowerAZ(letter);
    int index = combo_->findText(QString(QChar(letter)) + ":");
    if (index < 0) {
        combo_->setCurrentIndex(combo_->findText(QString(QChar(drive_)) + ":"));
        return;
    }
    combo_->setCurrentIndex(index);
    if (letter == drive_)
        return;
    drive_ = letter;
    if (dirList_)
        dirList_->SetDrive(letter);
    RunChange(OnChange, this);
}

// ---- TDirectoryListBox ----

TDirectoryListBox::TDirectoryListBox(TWinControl* AParent) : TWinControl(nullptr, AParent, new QListWidget), list_(static_cast<QListWidget*>(widget_))
{
    SetDirectory("C:\\");
    QObject::connect(list_, &QListWidget::itemDoubleClicked, list_, [this](QListWidgetItem* item) {
        SetDirectory(FromQ(item->data(Qt::UserRole).toString()));
        RunChange(OnChange, this);
    });
}

// 'Normalized()' - a directory path without a trailing backslash (a drive keeps its root).
static std::string Normalized(std::string path)
{
    for (char& c : path)
        if (c == '/' && path.size() > 1 && path[1] == ':')
            c = '\\';
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    if (path.size() == 2 && path[1] == ':')
        path += '\\';
    return path;
}

// 'TDirectoryListBox::SetDirectory()' - shows a directory; it becomes its drive's current one.
void TDirectoryListBox::SetDirectory(const std::string& windowsPath)
{
    directory_ = Normalized(windowsPath);
    if (directory_.size() >= 2 && directory_[1] == ':')
        currentDirectories[win::LowerAZ(directory_[0])] = directory_;
    Fill();
}

char TDirectoryListBox::Drive() const
{
    return directory_.size() >= 2 && directory_[1] == ':' ? win::LowerAZ(directory_[0]) : '\0';
}

// 'TDirectoryListBox::SetDrive()' - another drive shows that drive's current directory.
void TDirectoryListBox::SetDrive(char letter)
{
    letter = win::LowerAZ(letter);
    if (letter == Drive() || win::DriveRoot(letter).empty())
        return;
    auto known = currentDirectories.find(letter);
    SetDirectory(known != currentDirectories.end() ? known->second : std::string(1, win::UpperAZ(letter)) + ":\\");
}

// 'TDirectoryListBox::Fill()' - the open folders from the root down, then the folders inside.
void TDirectoryListBox::Fill()
{
    list_->clear();
    QIcon open = QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon);
    QIcon closed = QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon);
    bool windowsPath = directory_.size() >= 2 && directory_[1] == ':';
    QString separator = windowsPath ? "\\" : "/";
    QString path = ToQ(directory_);
    QStringList parts = path.split(windowsPath ? '\\' : '/', Qt::SkipEmptyParts);
    QString soFar = windowsPath ? QString() : QString("/");
    int level = 0;
    if (!windowsPath) {
        auto* root = new QListWidgetItem(open, "/", list_);
        root->setData(Qt::UserRole, QString("/"));
        ++level;
    }
    for (const QString& part : parts) {
        soFar += part;
        QString shown = level == 0 && windowsPath ? part.toLower() + "\\" : part;
        auto* item = new QListWidgetItem(open, shown, list_);
        QString target = level == 0 && windowsPath ? soFar + "\\" : soFar;
        item->setData(Qt::UserRole, target);
        item->setData(Qt::UserRole + 1, level);
        item->setText(QString(level * 2, ' ') + shown);
        soFar += separator;
        ++level;
    }
    list_->setCurrentRow(list_->count() - 1);
    std::string host = windowsPath ? win::HostPath(directory_) : directory_;
    if (host.empty())
        return;
    QDir dir(ToQ(host));
    const QStringList children = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    QString base = path.endsWith(separator) ? path : path + separator;
    for (const QString& child : children) {
        auto* item = new QListWidgetItem(closed, QString(level * 2, ' ') + child, list_);
        item->setData(Qt::UserRole, base + child);
    }
}

bool DirectoryExists(const std::string& windowsPath) { return win::DirectoryExists(windowsPath); }

// 'ForceDirectories()' - the platform's routine; the empty path names no directory.
bool ForceDirectories(const std::string& windowsPath)
{
    return !windowsPath.empty() && win::ForceDirectories(windowsPath);
}

}  // namespace vcl
