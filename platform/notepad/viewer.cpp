// The text viewer's window: the file's text read-only, long lines whole, a File menu.
#include "platform/notepad/viewer.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTextBlock>

#include <algorithm>

namespace notepad {

namespace {

constexpr char kTitlePrefix[] = "Notepad - ";
constexpr char kUntitled[] = "(Untitled)";
constexpr char kFace[] = "DejaVu Sans Mono";
constexpr int kPointSize = 10;
constexpr int kLeastWidth = 640;          // pixels of the window at start, at least
constexpr int kLeastHeight = 480;
constexpr double kScreenShare = 0.9;      // at most this share of the screen at start
constexpr int kTabColumns = 8;            // a tab counts as this many characters when lines are compared

// 'Columns()' - the characters a line takes on screen in a fixed-pitch font (a tab as eight).
int Columns(const QString& line)
{
    return static_cast<int>(line.size()) + static_cast<int>(line.count(QChar('\t'))) * (kTabColumns - 1);
}

}  // namespace

QString FileText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
    QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    return text;
}

ViewerWindow::ViewerWindow(const QString& path) : path_(path), text_(new QPlainTextEdit(this))
{
    // The text: read-only, fixed pitch, lines never wrapped; both scroll bars as the text needs.
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont font(kFace, kPointSize);
    font.setStyleHint(QFont::Monospace);
    text_->setFont(font);
    setCentralWidget(text_);
    setWindowTitle(kTitlePrefix + (path.isEmpty() ? QString(kUntitled) : QFileInfo(path).fileName().toUpper()));

    // File: Reload (F5) and Exit (Alt+F4); Escape closes too.
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    reload_ = file->addAction(QStringLiteral("&Reload"));
    reload_->setShortcut(QKeySequence(Qt::Key_F5));
    connect(reload_, &QAction::triggered, this, [this] { Reload(); });
    file->addSeparator();
    exit_ = file->addAction(QStringLiteral("E&xit"));
    exit_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(exit_, &QAction::triggered, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // The status bar names the file (a label of its own: a menu's hints replace the bar's
    // passing message) and carries a size grip, so the window can be resized also where the
    // window system draws no frame.
    statusBar()->addWidget(new QLabel(path, statusBar()));
    statusBar()->setSizeGripEnabled(true);

    Reload();
    FitWindowToText();
}

void ViewerWindow::Reload()
{
    if (path_.isEmpty())
        return;
    int top = text_->verticalScrollBar()->value();
    text_->setPlainText(FileText(path_));
    LayOutLongestLine();
    text_->verticalScrollBar()->setValue(top);
}

// 'LayOutLongestLine()' - the view lays its lines out as they come into sight, and its
// horizontal scroll bar reaches only as far as the widest line laid out so far; the longest
// line is laid out at once, so the bar reaches the end of every line from the start.
void ViewerWindow::LayOutLongestLine()
{
    QTextDocument* document = text_->document();
    QTextBlock longest = document->firstBlock();
    int most = -1;
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
        int columns = Columns(block.text());
        if (columns > most) {
            most = columns;
            longest = block;
        }
    }
    if (auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document->documentLayout()))
        layout->ensureBlockLayout(longest);
    widestColumns_ = std::max(most, 0);
}

// 'FitWindowToText()' - the size at start: the text's widest line and its lines, at least
// 640 by 480 and at most nine tenths of the screen.
void ViewerWindow::FitWindowToText()
{
    QFontMetrics metrics(text_->font());
    QTextDocument* document = text_->document();
    int widest = widestColumns_;
    int lines = document->blockCount();
    QScreen* screen = QGuiApplication::primaryScreen();
    QSize room = screen ? screen->availableSize() * kScreenShare : QSize(kLeastWidth, kLeastHeight);
    int frame = 2 * text_->frameWidth() + text_->verticalScrollBar()->sizeHint().width() +
                static_cast<int>(2 * document->documentMargin());
    int chrome = menuBar()->sizeHint().height() + statusBar()->sizeHint().height() +
                 text_->horizontalScrollBar()->sizeHint().height() + 2 * text_->frameWidth() +
                 static_cast<int>(2 * document->documentMargin());
    int width = std::clamp(widest * metrics.horizontalAdvance(QChar('x')) + frame, kLeastWidth, std::max(kLeastWidth, room.width()));
    int height = std::clamp(lines * metrics.lineSpacing() + chrome, kLeastHeight, std::max(kLeastHeight, room.height()));
    resize(width, height);
}

}  // namespace notepad
