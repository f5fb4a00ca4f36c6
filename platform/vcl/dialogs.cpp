// Message boxes (one function, a test hook, an unattended mode) and the file-open dialog, whose
// filters list files by DOS rules.
#include "platform/vcl/dialogs.h"
#include "platform/vcl/qt_text.h"
#include "platform/win/file_pattern.h"
#include "platform/win/paths.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vcl {

// Environment switch of the unattended mode and its one value.
constexpr const char* kNoticesVariable = "WIN16_NOTICES";
constexpr const char* kNoticesToStderr = "stderr";

static MessageBoxHook messageBoxHook;
static OpenDialogHook openDialogHook;

// 'MessageBoxRequest::Answers()' - the buttons of the box, left to right.
std::vector<int> MessageBoxRequest::Answers() const
{
    switch (Buttons()) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

// 'MessageBoxRequest::DefaultAnswer()' - the button MB_DEFBUTTONn names (the first one when
// the box has fewer buttons).
int MessageBoxRequest::DefaultAnswer() const
{
    std::vector<int> answers = Answers();
    std::size_t index = (Flags & MB_DEFMASK) >> 8;
    return index < answers.size() ? answers[index] : answers.front();
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    MessageBoxHook previous = std::move(messageBoxHook);
    messageBoxHook = std::move(hook);
    return previous;
}

// 'QtButton()' - the Qt button of one answer.
static QMessageBox::StandardButton QtButton(int answer)
{
    switch (answer) {
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::Ok;
    }
}

// 'ShowQtBox()' - the real box, modal, in a nested loop.
static int ShowQtBox(const MessageBoxRequest& request)
{
    QMessageBox box;
    box.setWindowTitle(detail::ToQ(request.Caption));
    box.setText(detail::ToQ(request.Text));
    box.setTextFormat(Qt::PlainText);
    switch (request.Icon()) {
    case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    std::vector<int> answers = request.Answers();
    for (int answer : answers) {
        QPushButton* button = box.addButton(QtButton(answer));
        if (answer == request.DefaultAnswer())
            box.setDefaultButton(button);
        if (answer == IDCANCEL || (answers.size() == 1))
            box.setEscapeButton(button);
    }
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (int answer : answers)
        if (clicked && clicked == box.button(QtButton(answer)))
            return answer;
    return answers.size() == 1 ? answers.front() : IDCANCEL;
}

// 'MessageBox()' - the one way a box is shown: the hook, the unattended mode, or the real box.
int MessageBox(const std::string& text, const std::string& caption, UINT flags)
{
    MessageBoxRequest request;
    request.Caption = caption.empty() ? win::ProgramFileName() : caption;
    request.Text = text;
    request.Flags = flags;
    if (messageBoxHook) {
        MessageBoxHook hook = messageBoxHook;   // the hook may replace itself
        return hook(request);
    }
    const char* notices = std::getenv(kNoticesVariable);
    if (notices && std::strcmp(notices, kNoticesToStderr) == 0) {
        std::fprintf(stderr, "%s: %s\n", request.Caption.c_str(), request.Text.c_str());
        std::fflush(stderr);
        return request.DefaultAnswer();
    }
    return ShowQtBox(request);
}

// 'ShowMessage()' - a notice with an OK button and no icon.
void ShowMessage(const std::string& text) { MessageBox(text, "", MB_OK); }

ScopedMessageBoxes::ScopedMessageBoxes(std::vector<int> answers) : answers_(std::move(answers))
{
    previous_ = SetMessageBoxHook([this](const MessageBoxRequest& request) {
        shown_.push_back(request);
        if (WhileOpen)
            WhileOpen(request);
        if (next_ < answers_.size())
            return answers_[next_++];
        return request.DefaultAnswer();
    });
}

ScopedMessageBoxes::~ScopedMessageBoxes() { SetMessageBoxHook(std::move(previous_)); }

std::vector<std::string> ScopedMessageBoxes::Texts() const
{
    std::vector<std::string> texts;
    for (const auto& request : shown_)
        texts.push_back(request.Text);
    return texts;
}

OpenDialogHook SetOpenDialogHook(OpenDialogHook hook)
{
    OpenDialogHook previous = std::move(openDialogHook);
    openDialogHook = std::move(hook);
    return previous;
}

// 'TOpenDialog::ParseFilter()' - "desc|patterns|desc|patterns|..." into pairs; a trailing
// '|' and a description without patterns are ignored.
std::vector<std::pair<std::string, std::string>> TOpenDialog::ParseFilter(const std::string& filter)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : filter) {
        if (c == '|') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

namespace {

// The dialog's size at start, and the least room of each column of its detail view (Size,
// Type, Date Modified show their whole text; the name takes the rest).
constexpr int kDialogWidth = 780;
constexpr int kDialogHeight = 460;
constexpr int kNameColumn = 0;
constexpr char kDefaultTitle[] = "Open";

// 'DosFilterModel' - what the dialog's views list: the folders, and the files whose names
// match the chosen filter's patterns by DOS rules ("*.*" lists names without a dot too; Qt's
// own filters would take the shell's rules, so the dialog gives Qt none).
class DosFilterModel : public QSortFilterProxyModel {
public:
    // 'SetPatterns()' - the chosen filter's patterns ("*.TXT;*.DOC"); the views are filtered anew.
    void SetPatterns(const std::string& patterns)
    {
        patterns_ = patterns;
        invalidateFilter();
    }

    // 'sort()' - the folder's own order (folders first), by the column the user chose.
    void sort(int column, Qt::SortOrder order) override { sourceModel()->sort(column, order); }

protected:
    // 'filterAcceptsRow()' - a folder always, a file when its name matches.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        auto* files = static_cast<QFileSystemModel*>(sourceModel());
        QModelIndex index = files->index(row, kNameColumn, parent);
        if (files->isDir(index))
            return true;
        QFileInfo info = files->fileInfo(index);
        return win::MatchesHostFile(detail::FromQ(info.fileName()), info.isExecutable(), patterns_);
    }

private:
    std::string patterns_ = "*.*";
};

// 'ShowAllToQt()' - the dialog's own model lists every name; the DOS filter decides.
void ShowAllToQt(DosFilterModel* model)
{
    static_cast<QFileSystemModel*>(model->sourceModel())->setNameFilters({});
}

// 'GiveColumnsRoom()' - the detail view's columns as wide as their texts, the name the rest.
void GiveColumnsRoom(QFileDialog& dialog)
{
    for (QTreeView* view : dialog.findChildren<QTreeView*>()) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        for (int column = 0; column < header->count(); ++column)
            header->setSectionResizeMode(column, column == kNameColumn ? QHeaderView::Stretch
                                                                       : QHeaderView::ResizeToContents);
    }
}

// 'RunQtDialog()' - the real dialog, modal; the chosen host file, or nothing for Cancel.
std::optional<std::string> RunQtDialog(const OpenDialogRequest& request, const std::string& defaultExt)
{
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(request.Title.empty() ? QString(kDefaultTitle) : detail::ToQ(request.Title));
    dialog.setFileMode(request.Options & ofFileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setViewMode(QFileDialog::Detail);
    auto* model = new DosFilterModel;   // the dialog owns it
    dialog.setProxyModel(model);

    // The type box shows the descriptions; a choice there sets the DOS patterns.
    QStringList filters;
    for (const auto& filter : request.Filters)
        filters << detail::ToQ(filter.first);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        int index = request.FilterIndex >= 1 && request.FilterIndex <= filters.size() ? request.FilterIndex - 1 : 0;
        dialog.selectNameFilter(filters[index]);
        model->SetPatterns(request.Filters[static_cast<std::size_t>(index)].second);
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&, model](const QString& chosen) {
            qsizetype at = filters.indexOf(chosen);
            if (at >= 0)
                model->SetPatterns(request.Filters[static_cast<std::size_t>(at)].second);
            ShowAllToQt(model);
        });
    }
    ShowAllToQt(model);

    std::string start = request.InitialDir.empty() ? std::string() : win::HostPath(request.InitialDir);
    if (!start.empty())
        dialog.setDirectory(detail::ToQ(start));
    if (!defaultExt.empty() && defaultExt != "*")
        dialog.setDefaultSuffix(detail::ToQ(defaultExt));
    GiveColumnsRoom(dialog);
    dialog.resize(kDialogWidth, kDialogHeight);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        return detail::FromQ(dialog.selectedFiles().front());
    return std::nullopt;
}

}  // namespace

// 'TOpenDialog::Execute()' - the dialog (or the test hook); true when a file was chosen.
bool TOpenDialog::Execute()
{
    OpenDialogRequest request;
    request.Title = Title;
    request.InitialDir = InitialDir;
    request.Filters = ParseFilter(Filter);
    request.FilterIndex = FilterIndex;
    request.FileName = FileName;
    request.Options = Options;
    std::optional<std::string> chosen;

    if (openDialogHook) {
        OpenDialogHook hook = openDialogHook;
        chosen = hook(request);
    } else if (std::optional<std::string> host = RunQtDialog(request, DefaultExt)) {
        chosen = win::WindowsPath(*host);
    }

    if (!chosen)
        return false;
    if ((Options & ofFileMustExist) && !win::FileExists(*chosen))
        return false;
    if (Options & ofPathMustExist) {
        std::string host = win::HostPath(*chosen);
        if (host.empty() || !QFileInfo(detail::ToQ(host)).absoluteDir().exists())
            return false;
    }
    FileName = *chosen;
    return true;
}

}  // namespace vcl
