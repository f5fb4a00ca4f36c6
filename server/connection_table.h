// The connection table: five fixed slots, one for each open LPD connection, with the counters
// kept beside it and the routines that find, count and prepare slots.
#pragma once

#include "platform/win/types.h"
#include "server/slot_sizes.h"
#include "server/spool_files.h"

#include <cstdint>
#include <string>

constexpr int kSlotCount = 5;            // connections served at a time; slots are numbered 1 to 5
constexpr int kNoSlot = -1;              // result of a search that finds no slot
constexpr int kFreeHandle = -1;          // ConnectionHandle of a free slot
constexpr int kMaxHeldDataFiles = 52;    // data files a job may send before its control file
                                         // (dfA to dfZ and dfa to dfz, RFC 1179)

// Protocol states of a connection.
constexpr std::int16_t kAwaitCommand = 0;
constexpr std::int16_t kAwaitSubcommand = 2;
constexpr std::int16_t kReceivingControlFile = 3;
constexpr std::int16_t kReceivingDataFile = 4;

// 'HeldDataFile' - a complete data file that waits for its job's control file.
struct HeldDataFile {
    SpoolBaseName BaseName;               // its spool file is SpoolDir + "\" + BaseName + ".dat"
    std::int32_t Size;                    // its announced byte count
};

// 'ConnectionSlot' - everything the server keeps of one open connection. A connection may
// carry several jobs one after the other (a control file and the data files it names each);
// every data file has a spool file of its own and is handed to the launcher by itself.
struct ConnectionSlot {
    int ConnectionHandle = kFreeHandle;           // handle of the accepted socket, whole (a
                                                  // descriptor may pass 16 bits); -1 = free
    std::int16_t State = kAwaitCommand;           // protocol state
    double LastActivity = 0.0;                    // date-time (days) of the accept, then of the latest read
    bool Launched = false;                        // a launcher has been started for this job
    bool ControlComplete = false;                 // the job's control file is completely received
    bool DataComplete = false;                    // a data file of the job is completely received
    bool HandingOver = false;                     // a data file is being handed to its launcher:
                                                  // the connection takes no bytes meanwhile
    bool DataNameUsed = false;                    // DataPath's file is complete: the job's next
                                                  // data file is named anew
    bool JobHandedOver = false;                   // every data file of the job is handed over: the
                                                  // next subcommand begins the connection's next job
    std::int16_t DataFilesNamed = 0;              // data files the control file names
    std::int16_t DataFilesHanded = 0;             // data files of the job handed to the launcher
    std::int16_t DataFilesHeld = 0;               // complete data files waiting for the control file
    HeldDataFile HeldData[kMaxHeldDataFiles] = {};
    std::int32_t ControlSize = 0;                 // byte count announced for the control file
    std::int32_t DataSize = 0;                    // byte count announced for the data file
    std::int32_t ReadCount = 0;                   // bytes delivered by the latest receive
    std::int32_t LineLength = 0;                  // bytes collected in LineBuffer
    std::int32_t ControlReceived = 0;             // control-file bytes written so far
    std::int32_t DataReceived = 0;                // data-file bytes written so far
    std::string ControlPath;                      // SpoolDir + "\" + base name + ".cnt"
    std::string DataPath;                         // SpoolDir + "\" + base name + ".dat" (the job's
                                                  // first data file has the control file's base name,
                                                  // each further one a base name drawn for it)
    SpoolBaseName DataBaseName = {};              // the base name of DataPath
    char ControlPathZ[kPathZSize] = {};           // ControlPath, zero-terminated
    char DataPathZ[kPathZSize] = {};              // DataPath, zero-terminated
    HFILE ControlHandle = 0;                      // file handle of the open control file (0 = none)
    HFILE DataHandle = 0;                         // file handle of the open data file (0 = none)
    bool CommandContinues = false;                // the receive-job command line has not ended yet
    bool ControlLineContinues = false;            // a receive-control-file line has not ended yet
    bool DataLineContinues = false;               // a receive-data-file line has not ended yet
    char ReceiveBuffer[kSlotBufferSize] = {};     // target of each receive
    char LineBuffer[kSlotBufferSize] = {};        // a subcommand line collected across reads
    std::string QueueName;                        // the request's queue operand, then the table's spelling
    std::string Launcher;                         // copy of the queue's launch
    std::string Driver;                           // copy of the queue's driver, blanks written as '$'
    std::string PrinterPort;                      // copy of the queue's port
    std::string LaunchOptions;                    // copy of the queue's options
    std::int16_t QueueIndex = 0;                  // 1..10: the queue the latest lookup found
};

// The table: Slots[1] to Slots[5] (Slots[0] is not used), for the life of the program.
extern ConnectionSlot Slots[kSlotCount + 1];

// Server values kept beside the table.
extern std::int16_t ActiveConnections;   // open connections, for the busy test of the accept
extern std::int32_t ConnectionsServed;   // connections accepted since start or Restart
extern bool ReadPending;                 // a read event came for a socket that held no slot

// 'ResetSlots()' - frees all five slots and clears their state, flags, counters and file handles.
void ResetSlots();

// 'FindSlotBySocket()' - the highest-numbered slot whose ConnectionHandle is handle, or -1.
int FindSlotBySocket(int handle);

// 'CountBusySlots()' - the number of busy slots, 0 to 5.
int CountBusySlots();

// 'FindFreeSlot()' - the highest-numbered free slot, or -1 when all five are busy.
int FindFreeSlot();

// 'PrepareSlot()' - makes a slot ready for a new connection and draws its spool file names.
void PrepareSlot(int slot);

// 'PrepareNextJob()' - the first subcommand after a job of the connection was handed over: the
// job's flags and counters cleared and the spool file names of the next job drawn.
void PrepareNextJob(int slot);

// 'DrawDataFileName()' - a base name drawn for the job's next data file (DataPath).
void DrawDataFileName(int slot);

// 'NameDataFile()' - DataPath (and DataPathZ, DataBaseName) on the given base name.
void NameDataFile(int slot, const char* baseName);

// 'CloseSpoolFiles()' - closes the spool files a slot still has open (handles not 0) and sets
// their handles to 0; the partial files stay in the spool directory. For connections that end
// in the middle of a file (peer disconnect, idle time-out, failed receive, abandoned job,
// Restart).
void CloseSpoolFiles(int slot);

// 'CurrentDateTime()' - the local date and time as a count of days since 30 December 1899,
// the time of day as the fraction.
double CurrentDateTime();

// 'IdleSeconds()' - the seconds in the time-of-day part of a date-time difference (whole days
// dropped, rounded to the nearest second, an exact half to the even neighbour).
std::int32_t IdleSeconds(double difference);
