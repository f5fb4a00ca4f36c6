// What the main window shows of the client's operations: the user's texts taken at a start,
// the status line, the gauge, the memo with the server's text, notices, the five operation
// buttons and the wait for the acknowledgement of a job's data, on the window's own controls.
#pragma once

#include "client/lpr_view.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/gauges.h"
#include "platform/vcl/stdctrls.h"

#include <cstdint>
#include <string>

// 'OperationsView' - the session's view on the controls of TFMain.
class OperationsView : public LprView {
public:
    // 'Controls' - the main window's controls that the operations read and show.
    struct Controls {
        vcl::THeaderControl* status;
        vcl::TGauge* gauge;
        vcl::TMemo* memo;
        vcl::TComboBox* server;
        vcl::TComboBox* queue;
        vcl::TComboBox* user;
        vcl::TComboBox* jobId;
        vcl::TEdit* file;
        vcl::TButton* operationButtons[5];   // Blonglpq, Bshortlpq, BLpr, BRemove, BStartQueue
        vcl::TTimer* printedAckTimer;
    };

    explicit OperationsView(const Controls& controls) : c_(controls) {}

    // 'RememberComboTexts()' - the texts of server, queue, user and job id, each added to the
    // end of its list when no entry equals it (letter case of A to Z aside).
    void RememberComboTexts();

    void TakeOperationTexts(std::int16_t operation) override;
    void ShowStatus(const std::string& text) override;
    void ShowProgress(long percent) override;
    void ShowProgressText() override;
    void ClearMemo() override;
    void AddMemoLine(const std::string& line) override;
    void AppendServerText(const std::string& Text) override;
    void ShowNotice(const std::string& text) override;
    void EnableOperationButtons() override;
    void DisableOperationButtons() override;
    void WaitForPrintedAck(bool waiting) override;

private:
    Controls c_;
};
