// The Notepad stand-in: a window that shows one text file, read-only, as Notepad shows it
// (CR LF lines, Windows ANSI or UTF-8 text); F5 reads the file again.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStringDecoder>

namespace {

constexpr char kTitlePrefix[] = "Notepad - ";
constexpr char kUntitled[] = "(Untitled)";
constexpr char kStyle[] = "Fusion";
constexpr char kFace[] = "DejaVu Sans Mono";
constexpr int kPointSize = 10;
constexpr int kWidth = 640;    // pixels of the window at start
constexpr int kHeight = 480;

// 'FileText()' - the file's text: UTF-8 when it is valid UTF-8, else Windows ANSI read as
// Latin-1; CR LF and lone CR become line ends. A file that cannot be read gives a line saying so.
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

}  // namespace

// 'main()' - notepad [FILE]: shows the file until the window is closed.
int main(int argc, char** argv)
{
    QApplication::setStyle(kStyle);
    QApplication app(argc, argv);
    QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    QPlainTextEdit view;
    view.setReadOnly(true);
    view.setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(kFace, kPointSize);
    font.setStyleHint(QFont::Monospace);
    view.setFont(font);
    view.setWindowTitle(kTitlePrefix + (path.isEmpty() ? QString(kUntitled) : QFileInfo(path).fileName().toUpper()));
    view.resize(kWidth, kHeight);

    auto load = [&] {
        if (!path.isEmpty())
            view.setPlainText(FileText(path));
    };
    load();
    QShortcut reload(QKeySequence(Qt::Key_F5), &view);
    QObject::connect(&reload, &QShortcut::activated, &view, load);
    QShortcut close(QKeySequence(Qt::Key_Escape), &view);
    QObject::connect(&close, &QShortcut::activated, &view, &QWidget::close);

    view.show();
    return app.exec();
}
