// What the main window shows of the client's operations, on its own controls.
#include "client/operations_view.h"

#include "client/control_file.h"
#include "client/operations.h"
#include "client/server_text.h"
#include "client/settings.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/text_case.h"
#include "shared/settings_values.h"

void OperationsView::RememberComboTexts()
{
    for (vcl::TComboBox* box : {c_.server, c_.queue, c_.user, c_.jobId}) {
        std::string text = box->Text();
        bool known = false;
        for (int i = 0; i < box->Items().Count() && !known; ++i)
            known = win::SameTextAZ(box->Items()[i], text);
        if (!known)
            box->Items().Add(text);
    }
}

// 'OperationsView::TakeOperationTexts()' - the combo texts remembered, then copied into the
// working values: LP&R's file first; server and queue always; user and job id unless Start
// Queue asks for those two only.
void OperationsView::TakeOperationTexts(std::int16_t operation)
{
    RememberComboTexts();
    if (operation == PrintJob)
        FileToPrint = CountedText(c_.file->Text());
    ClientSettings.queue = CountedText(c_.queue->Text());
    ClientSettings.server = CountedText(c_.server->Text());
    if (operation == StartQueue)
        return;
    ClientSettings.user = CountedText(c_.user->Text());
    JobId = CountedText(c_.jobId->Text());
}

// 'OperationsView::ShowStatus()' - the text into the status line's one section.
void OperationsView::ShowStatus(const std::string& text)
{
    c_.status->Sections(0)->SetText(text);
}

// 'OperationsView::ShowProgress()' - the gauge's percentage.
void OperationsView::ShowProgress(long percent)
{
    c_.gauge->SetProgress(percent);
}

// 'OperationsView::ShowProgressText()' - the gauge shows its percentage text from now on.
void OperationsView::ShowProgressText()
{
    c_.gauge->SetShowText(true);
}

// 'OperationsView::ClearMemo()' - the memo emptied.
void OperationsView::ClearMemo()
{
    c_.memo->Clear();
}

// 'OperationsView::AddMemoLine()' - a line of the client's own at the end of the memo.
void OperationsView::AddMemoLine(const std::string& line)
{
    c_.memo->Lines().Add(line);
}

// 'OperationsView::AppendServerText()' - a piece of the server's text into the memo.
void OperationsView::AppendServerText(const std::string& Text)
{
    ::AppendServerText(c_.memo->Lines(), Text);
}

// 'OperationsView::ShowNotice()' - a notice in a modal message box.
void OperationsView::ShowNotice(const std::string& text)
{
    vcl::ShowMessage(text);
}

// 'OperationsView::EnableOperationButtons()' - the five operation buttons enabled together.
void OperationsView::EnableOperationButtons()
{
    for (vcl::TButton* b : c_.operationButtons)
        b->SetEnabled(true);
}

// 'OperationsView::DisableOperationButtons()' - the five operation buttons disabled together.
void OperationsView::DisableOperationButtons()
{
    for (vcl::TButton* b : c_.operationButtons)
        b->SetEnabled(false);
}

// 'OperationsView::WaitForPrintedAck()' - the time the server has to acknowledge a job's data,
// started or stopped.
void OperationsView::WaitForPrintedAck(bool waiting)
{
    c_.printedAckTimer->SetEnabled(waiting);
}
