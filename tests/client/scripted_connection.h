// The client's operations without a network and without a window: a client socket component
// whose connections talk to a scripted server's side (tests/support/lpd_script.h) in the same
// process, and a view that records what the operations show. The socket events come when the
// socket layer would deliver them, one at a time, by Deliver or Settle: the connect event after
// Open, the first write event after a good connect and another only after a send that would
// block once the socket has room again, a read event while bytes wait and only after a receive
// since the last one, the disconnect once the server has closed or reset and no bytes wait.
// A Close that delivers waiting bytes runs the read event inside it, as the socket layer's does.
// The session tests and the client fuzz target drive LprSession through these.
#pragma once

#include "client/lpr_session.h"
#include "platform/vcl/classes.h"
#include "tests/support/lpd_script.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace clienttest {

// 'RecordingView' - what the operations show, kept for the test. The user's texts are the
// test's to set (ClientSettings, FileToPrint, JobId) before it starts an operation.
class RecordingView : public LprView {
public:
    void TakeOperationTexts(std::int16_t) override { ++textsTaken; }
    void ShowStatus(const std::string& text) override { status = text; }
    void ShowProgress(long percent) override { progress = percent; }
    void ShowProgressText() override;
    void ClearMemo() override { memo.Clear(); }
    void AddMemoLine(const std::string& line) override;
    void AppendServerText(const std::string& Text) override;
    void ShowNotice(const std::string& text) override;
    void EnableOperationButtons() override { buttonsEnabled = true; }
    void DisableOperationButtons() override { buttonsEnabled = false; }
    void WaitForPrintedAck(bool waiting) override { waitingForPrintedAck = waiting; }

    // 'Memo()' - the memo's lines.
    std::vector<std::string> Memo() const { return memo.ToVector(); }
    // 'Printed()' - how many times the job said "Printed Ok!".
    int Printed() const;

    vcl::TStringList memo;
    std::vector<std::string> ownLines;   // the client's own memo lines, in order
    std::string status;
    long progress = 0;
    bool progressText = false;
    std::vector<std::string> notices;
    bool buttonsEnabled = true;
    bool waitingForPrintedAck = false;
    int textsTaken = 0;
    std::function<void(const std::string&)> whileNoticeOpen;   // runs while a notice is up
    std::function<void()> onProgressText;   // runs when the gauge begins to show its text, right
                                            // before a job's data goes out
};

class ScriptedConnector;

// 'ScriptedSocket' - one connection to the scripted server's side.
class ScriptedSocket : public LprSocket {
public:
    ScriptedSocket(ScriptedConnector& owner, int handle, testsupport::LpdScript script);

    int SocketHandle() const override { return open ? handle_ : -1; }
    bool Connected() const override { return connected; }
    int LastError() const override { return lastError; }
    int BytesAvailable() const override { return open ? static_cast<int>(inbox.size()) : 0; }
    int Send(const void* Buffer, int Length) override;
    int SendText(const std::string& Text) override;
    std::string ReceiveText() override;
    void Close(winsock::TCloseWaiting Waiting) override;

    // 'GiveRoom()' - the socket can take this many more bytes (-1: any number); a send that
    // would block makes a write event due once there is room again.
    void GiveRoom(long long bytes) { room = bytes; }

    // 'Arrive()' - bytes of the server that arrive now, outside the script (recorded with the
    // server's answers).
    void Arrive(const std::string& bytes);

    // 'ServerCloses()' - the server closes (or resets) the connection now, outside the script.
    void ServerCloses(bool reset);

    testsupport::LpdScriptPeer server;   // the server's side, with the record of both directions
    std::string inbox;                   // bytes of the server the client has not received
    long long room = -1;                 // bytes a send may still take; -1 = any number
    bool open = true;
    bool connected = false;
    int lastError = 0;
    bool connectDue = true;              // the connect event has not come yet
    int connectError = 0;                // what the connect event reports
    bool writeWanted = false;            // a write event is due once there is room
    bool readArmed = true;               // a read event may come (a receive since the last one)
    bool receivedInEvent = false;        // the running read event received
    bool disconnectDone = false;         // the disconnect event has come
    int sendsAfterServerClose = 0;       // sends since the server's orderly close
    std::uint64_t handed = 0;            // bytes the client's sends handed over, also those
                                         // that a closing server no longer read

    // 'HandedSend' - one send that took bytes: which bytes of the client's stream it handed
    // over, and how many bytes the server had sent before it.
    struct HandedSend {
        std::uint64_t from;
        std::uint64_t to;
        std::size_t answeredBefore;
    };
    std::vector<HandedSend> sends;
    // 'SendOf()' - the send that handed over the stream's byte at this offset; nullptr when
    // none did.
    const HandedSend* SendOf(std::uint64_t offset) const;


private:
    void Take(const char* bytes, int length);
    void CloseNow();

    ScriptedConnector& owner_;
    int handle_;
};

// 'OpenOutcome' - what Open of the next connection does.
enum class OpenOutcome {
    Connects,        // the connect event reports success
    Refused,         // the connect event reports 10061
    UnknownHost,     // the lookup fails at once (11001)
    LookupTimesOut,  // the time-out event, then the lookup's error (10060)
};

// 'ScriptedEvent' - a socket event the connector can deliver.
enum class ScriptedEvent { Connect, Write, Read, Disconnect };

// 'ScriptedConnector' - the client socket component of a session: each Open makes a new
// current ScriptedSocket to a server with the script of that moment.
class ScriptedConnector : public LprConnector {
public:
    // 'Attach()' - the session whose events this component fires.
    void Attach(LprSession& session) { session_ = &session; }

    bool Connected() const override;
    LprSocket* Current() override { return current_; }
    void Open(const std::string& Host, int Port, int TimeOutSeconds) override;
    void Close() override;
    void DoDisconnect(LprSocket& Socket) override;

    // 'Socket()' - the current socket as the test sees it; nullptr before the first Open.
    ScriptedSocket* Socket() const { return current_; }

    // 'Due()' - whether the event is due on the current socket; 'Deliver()' - delivers it
    // when it is, and tells whether it did. An error that a handler raises goes into errors,
    // as into the application's error box.
    bool Due(ScriptedEvent event) const;
    bool Deliver(ScriptedEvent event);

    // 'Settle()' - delivers due events (connect, write, read, disconnect, in this order of
    // preference) until none is due or the limit of events is reached; the number delivered.
    int Settle(int limit = 100000);

    // 'Info()' - a progress code of the socket layer, to the session.
    void Info(winsock::TSockInfo code);
    // 'Read()' - the read event of a socket (also inside its Close).
    void Read(ScriptedSocket& socket);

    testsupport::LpdScript script;           // the server's script for the next connection
    OpenOutcome outcome = OpenOutcome::Connects;
    long long roomAtOpen = -1;               // the send room of a new connection
    std::size_t keepBytes = 64u * 1024 * 1024;
    std::vector<std::string> errors;         // messages of errors the handlers raised
    std::vector<std::string> opened;         // "host:port" of each Open
    int timeOut = 0;                         // the lookup time-out of the last Open

private:
    LprSession* session_ = nullptr;
    std::vector<std::unique_ptr<ScriptedSocket>> sockets_;   // every connection, for its life
    ScriptedSocket* current_ = nullptr;
    bool everCreated_ = false;
};

// 'ScriptedClient' - a session on a scripted connector and a recording view.
struct ScriptedClient {
    RecordingView view;
    ScriptedConnector connector;
    LprSession session{view, connector};
    ScriptedClient() { connector.Attach(session); }
};

}  // namespace clienttest
