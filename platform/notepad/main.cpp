// The Notepad stand-in: a window that shows one text file, read-only, as Notepad shows it
// (CR LF lines, Windows ANSI or UTF-8 text).
#include "platform/notepad/viewer.h"

#include <QApplication>

namespace {

constexpr char kStyle[] = "Fusion";

}  // namespace

// 'main()' - notepad [FILE]: shows the file until the window is closed.
int main(int argc, char** argv)
{
    QApplication::setStyle(kStyle);
    QApplication app(argc, argv);
    QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    notepad::ViewerWindow window(path);
    window.show();
    return app.exec();
}
