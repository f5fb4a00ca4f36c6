// File controls over the drive mapping: the drive box, the directory list, directory tests.
#pragma once

#include "platform/vcl/controls.h"

#include <string>

class QComboBox;
class QListWidget;

namespace vcl {

class TDirectoryListBox;

// 'TDriveComboBox' - the mapped drives as "c:" entries; Drive is the chosen letter (lower case).
// Setting Drive to another mapped drive runs OnChange; an unmapped letter changes nothing.
class TDriveComboBox : public TWinControl {
public:
    explicit TDriveComboBox(TWinControl* AParent);
    char Drive() const { return drive_; }
    void SetDrive(char letter);
    void SetDirList(TDirectoryListBox* list) { dirList_ = list; }

    TNotifyEvent OnChange;

private:
    void Fill();
    QComboBox* combo_;
    char drive_ = 'c';
    TDirectoryListBox* dirList_ = nullptr;
    bool filling_ = false;
};

// 'TDirectoryListBox' - the directory Directory (a Windows path such as "C:\TMP") with the
// folders above it and the folders in it; a double click opens a folder. Drive switches to
// another drive's current directory (its root until a directory of it was shown).
class TDirectoryListBox : public TWinControl {
public:
    explicit TDirectoryListBox(TWinControl* AParent);
    std::string Directory() const { return directory_; }
    void SetDirectory(const std::string& windowsPath);
    char Drive() const;
    void SetDrive(char letter);

    TNotifyEvent OnChange;

private:
    void Fill();
    QListWidget* list_;
    std::string directory_;
};

// 'DirectoryExists()' - true when the Windows path names an existing directory.
bool DirectoryExists(const std::string& windowsPath);
// 'ForceDirectories()' - creates the directory and every missing one above it; false on failure.
bool ForceDirectories(const std::string& windowsPath);

}  // namespace vcl
