// The client's RFC 1179 protocol: the start of the five operations, their requests and the
// server's replies, and the print job's state machine with its data file in chunks of 2000
// bytes. It talks to the network through LprConnector and LprSocket and tells the window what
// to show through LprView, so it runs with or without a window.
#pragma once

#include "client/job.h"
#include "client/lpr_socket.h"
#include "client/lpr_view.h"
#include "client/operations.h"
#include "client/whole_send.h"
#include "platform/win/types.h"

#include <cstdint>
#include <functional>
#include <string>

// 'LprSession' - the operations of one client window and the working values they share.
class LprSession {
public:
    LprSession(LprView& view, LprConnector& connector);
    // The data file, when a transfer is under way, is closed.
    ~LprSession();
    LprSession(const LprSession&) = delete;
    LprSession& operator=(const LprSession&) = delete;

    // 'StartOperation()' - an operation button: nothing at all while connected; the texts
    // remembered and copied, the checks in their order (a failure shows its message and
    // changes nothing more), then the connection.
    void StartOperation(std::int16_t operation);

    // Events of the connection, as the socket component delivers them.
    void ConnectEvent(LprSocket& Socket);      // the connect has ended (LastError tells how)
    void DisconnectEvent(LprSocket& Socket);   // the server closed, or a finished job ends it
    void ReadEvent(LprSocket& Socket);         // the server's bytes wait
    void WriteEvent(LprSocket& Socket);        // the connection can send
    void TimeOutEvent(LprSocket& Socket);      // a host lookup outlasted the time-out
    void InfoEvent(int icode);                 // the socket layer's progress code

    // 'PrintedAckTimeOut()' - the server did not acknowledge the data file in time.
    void PrintedAckTimeOut();

    // Working values.
    std::int16_t CurrentOperation = NoOperation;   // the operation started last; not reset at its end
    std::int16_t JobState = 0;                     // the state of the last job; kept after it
    std::string LastReply;                         // the bytes of the last ReceiveText (0x00 among them)
    std::int64_t DataFileSize = 0;                 // bytes of FileToPrint, as announced
    std::int64_t TotalSent = 0;                    // data-file bytes the socket has taken so far
    HFILE TransferHandle = HFILE_ERROR;            // FileToPrint while its bytes go out
    char ChunkBuffer[kChunkSize];                  // one chunk of the data file
    ElementSender Elements;                        // the element that waits for the socket

private:
    // The operations.
    void OpenOperation(std::int16_t operation);
    void ShowStatus(const std::string& text);
    void ShowDebug(const std::string& text);   // only with the debug setting on
    void EndingOnSocketError(const std::function<void()>& steps);

    // The print job's steps.
    void JobRead(LprSocket& Socket);
    void JobWrite(LprSocket& Socket);
    bool JobDisconnected(LprSocket& Socket);
    void AcceptedReply(LprSocket& Socket);
    void SendDataChunks(LprSocket& Socket);
    void AbandonTransfer(LprSocket& Socket);
    void FinishJob(LprSocket& Socket);
    void RefuseEarlyBytes(LprSocket& Socket);
    bool EmptyFileAckWaits() const;
    void PrintedAckRead(LprSocket& Socket);
    void CompleteJob(LprSocket& Socket);
    void HandleRefusal(LprSocket& Socket, const std::string& reply);
    void CloseTransferHandle();
    void StopPrintedAckWait();

    LprView& View;
    LprConnector& Connector;

    // Bytes of the server that were already waiting right before the data's last byte was
    // handed to the socket (for an empty file, before its AckByte): they came while the data
    // was still going out, so none of them can acknowledge it.
    int WaitingBeforeLastByte = 0;

    // The receive-job command of the job has been handed to the socket (or its part that the
    // socket took; the rest waits in Elements).
    bool JobCommandSent = false;

    // The server's 0x00 came after the data's last byte while the AckByte that follows it
    // still waited for the socket: the job counts as printed once the AckByte has gone out.
    bool DataAckedBeforeAckByte = false;

    // While a refusal closes the connection: the bytes still waiting go into the memo, piece
    // by piece, and refuse nothing again.
    bool ClosingOnRefusal = false;
};
