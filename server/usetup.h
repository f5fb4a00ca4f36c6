// Module Usetup of TARNWICK: the setup dialog FSetup, where the operator looks at and changes the
// server settings and the ten queue definitions, chooses a queue's launcher and prints a test page.
#pragma once

#include "platform/vcl/vcl.h"

#include <cstdint>
#include <memory>
#include <string>

// 'TFSetup' - the server's setup dialog, created once at start and shown modally by the main
// window. It edits one queue at a time; with BlockedSetup set it is read-only.
class TFSetup : public vcl::TForm {
public:
    explicit TFSetup(vcl::TComponent* AOwner);
    ~TFSetup() override;

    // Server settings.
    vcl::TLabel* LSpoolDir;
    vcl::TDirectoryListBox* DirectoryListBox1;
    vcl::TLabel* LDrive;
    vcl::TDriveComboBox* DriveComboBox1;
    vcl::TLabel* LPort;
    vcl::TSpinEdit* SEPort;
    vcl::TCheckBox* CBLogFile;
    vcl::TCheckBox* CBDeleteoldfiles;
    vcl::TCheckBox* CBUSeHostLPD;
    vcl::TCheckBox* CBShowCloseDialog;

    // The queue shown, in its raised frame under the heading.
    vcl::TLabel* LQueuesHeading;
    vcl::TPanel* PQueues;
    vcl::TLabel* LQueue;
    vcl::TComboBox* CBQueues;
    vcl::TBitBtn* BTestPrinter;
    vcl::TLabel* LName;
    vcl::TEdit* EName;
    vcl::TButton* BLaunch;
    vcl::TEdit* ELaunch;
    vcl::TLabel* LPrinters;
    vcl::TComboBox* CBPrinters;
    vcl::TLabel* LOptions;
    vcl::TEdit* EOptions;
    vcl::TCheckBox* CBWriteControlFile;
    vcl::TCheckBox* CBLaunchMinimized;
    vcl::TCheckBox* CBPrintbanner;
    vcl::TCheckBox* CBFFattheend;

    // Closing buttons and the launcher chooser.
    vcl::TBitBtn* BCancel;
    vcl::TButton* BOk;
    std::unique_ptr<vcl::TOpenDialog> OpenDialog1;

    // Queue numbers (1 to 10): the one shown before the last switch, and the one shown.
    std::int16_t PrevQueue = 1;
    std::int16_t CurrentQueue = 1;

    // Event handlers.
    void FormCreate(vcl::TObject* Sender);
    void FormShow(vcl::TObject* Sender);
    void CBQueuesChange(vcl::TObject* Sender);
    void DriveComboBox1Change(vcl::TObject* Sender);
    void BLaunchClick(vcl::TObject* Sender);
    void BTestPrinterClick(vcl::TObject* Sender);
    void BOkClick(vcl::TObject* Sender);
    void BCancelClick(vcl::TObject* Sender);

    // 'ShowQueue()' - fills the queue controls from record q (1 to 10) of the queue table.
    void ShowQueue(std::int16_t q);
    // 'StoreForm()' - takes the server controls and the queue controls into memory, into record q.
    void StoreForm(std::int16_t q);
    // 'RefreshPrinters()' - rebuilds the printer list from the system's current printers; the
    // main window calls it when WIN.INI's printer sections change, shown or not.
    void RefreshPrinters();
    // 'SaveSettings()' - stores the queue shown and writes tarnwick.ini (nothing with BlockedSetup).
    void SaveSettings();
    // 'TestCommandLine()' - the launcher command line of the Test button for the copy testCopy,
    // from the controls as they stand; empty when it is longer than a launcher line may be.
    std::string TestCommandLine(const std::string& testCopy) const;
};

// 'CopyFile()' - copies the source file's bytes into a new destination file (full paths); true
// when the last block read was written whole and the copy was closed without a failure.
bool CopyFile(const std::string& destination, const std::string& source);

extern TFSetup* FSetup;
