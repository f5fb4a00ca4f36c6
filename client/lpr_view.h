// What the client's operations show and ask of the main window: the user's texts at a start,
// the status line, the gauge, the memo, notices, the operation buttons and the wait for the
// acknowledgement of a job's data. The main window implements it; tests bring their own.
#pragma once

#include <cstdint>
#include <string>

// 'LprView' - the window of the operations.
class LprView {
public:
    virtual ~LprView() = default;

    // 'TakeOperationTexts()' - a start whose button is not ignored: the combo texts remembered
    // in their lists, then copied into the working values (LP&R: the file field too; Start
    // Queue: server and queue only).
    virtual void TakeOperationTexts(std::int16_t operation) = 0;

    // 'ShowStatus()' - the text in the status line's one section.
    virtual void ShowStatus(const std::string& text) = 0;

    // 'ShowProgress()' - the gauge's percentage; 'ShowProgressText()' - the gauge shows its
    // percentage text from now on.
    virtual void ShowProgress(long percent) = 0;
    virtual void ShowProgressText() = 0;

    // 'ClearMemo()' - memorec emptied; 'AddMemoLine()' - a line of the client's own at its end.
    virtual void ClearMemo() = 0;
    virtual void AddMemoLine(const std::string& line) = 0;

    // 'AppendServerText()' - a piece of the server's text (at most 255 bytes) into memorec.
    virtual void AppendServerText(const std::string& Text) = 0;

    // 'ShowNotice()' - a modal message box with the text and one OK button.
    virtual void ShowNotice(const std::string& text) = 0;

    // 'EnableOperationButtons()' / 'DisableOperationButtons()' - the five operation buttons.
    virtual void EnableOperationButtons() = 0;
    virtual void DisableOperationButtons() = 0;

    // 'WaitForPrintedAck()' - starts (true) or stops (false) the time the server has to
    // acknowledge a job's data; when it runs out, LprSession::PrintedAckTimeOut.
    virtual void WaitForPrintedAck(bool waiting) = 0;
};
