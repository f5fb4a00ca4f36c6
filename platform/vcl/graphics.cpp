// Colours, fonts and pictures of the class library, drawn and loaded with Qt.
#include "platform/vcl/graphics.h"
#include "platform/vcl/qt_text.h"
#include "platform/win/paths.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

namespace vcl {

namespace detail {

// Faces of fonts-dejavu-core that stand in for the Windows faces.
constexpr const char* kSansFace = "DejaVu Sans";
constexpr const char* kMonoFace = "DejaVu Sans Mono";
constexpr const char* kSerifFace = "DejaVu Serif";

// 'ToQFont()' - the DejaVu face for a Windows face name, at the point size.
QFont ToQFont(const TFont& font)
{
    QString name = ToQ(font.Name).toLower();
    const char* face = kSansFace;
    if (name.contains("courier") || name.contains("mono") || name.contains("fixedsys"))
        face = kMonoFace;
    else if (name.contains("times") || (name.contains("serif") && !name.contains("sans")))
        face = kSerifFace;
    QFont result(face);
    result.setPointSize(font.Size > 0 ? font.Size : 8);
    result.setBold(font.Bold);
    result.setItalic(font.Italic);
    result.setStyleHint(face == kMonoFace ? QFont::TypeWriter : QFont::SansSerif);
    return result;
}

// 'StripAccel()' - removes single '&' marks, keeps "&&" as "&".
QString StripAccel(const QString& caption)
{
    QString out;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

}  // namespace detail

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

TPicture::TPicture(const TPicture& other)
    : pixmap_(other.pixmap_ ? std::make_unique<QPixmap>(*other.pixmap_) : nullptr)
{
}

TPicture& TPicture::operator=(const TPicture& other)
{
    if (this != &other)
        pixmap_ = other.pixmap_ ? std::make_unique<QPixmap>(*other.pixmap_) : nullptr;
    return *this;
}

// 'TPicture::LoadFromFile()' - reads an image file named by a Windows or host path.
bool TPicture::LoadFromFile(const std::string& path)
{
    std::string host = path.empty() || path[0] == '/' ? path : win::HostPath(path);
    auto pixmap = std::make_unique<QPixmap>();
    if (host.empty() || !pixmap->load(detail::ToQ(host)))
        return false;
    pixmap_ = std::move(pixmap);
    return true;
}

bool TPicture::Empty() const { return !pixmap_ || pixmap_->isNull(); }
int TPicture::Width() const { return Empty() ? 0 : pixmap_->width(); }
int TPicture::Height() const { return Empty() ? 0 : pixmap_->height(); }
const QPixmap* TPicture::Pixmap() const { return Empty() ? nullptr : pixmap_.get(); }

// 'TPicture::ProgramIcon()' - a 32 x 32 printer with a sheet of paper.
TPicture TPicture::ProgramIcon()
{
    constexpr int kSize = 32;
    auto pixmap = std::make_unique<QPixmap>(kSize, kSize);
    pixmap->fill(Qt::transparent);
    QPainter p(pixmap.get());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(9, 2, 14, 12);            // paper going in
    p.setBrush(QColor(160, 160, 160));
    p.drawRect(3, 12, 26, 12);           // printer body
    p.setBrush(QColor(96, 96, 96));
    p.drawRect(6, 24, 20, 4);            // paper tray
    p.setBrush(Qt::white);
    p.drawRect(9, 20, 14, 9);            // sheet coming out
    p.setPen(QColor(0, 0, 160));
    p.drawLine(11, 23, 20, 23);
    p.drawLine(11, 25, 18, 25);
    p.setPen(Qt::black);
    p.setBrush(QColor(0, 160, 0));
    p.drawRect(24, 15, 2, 2);            // power lamp
    p.end();
    TPicture picture;
    picture.pixmap_ = std::move(pixmap);
    return picture;
}

// 'TPicture::Portrait()' - a 60 x 75 framed portrait: a figure before a blue sky.
TPicture TPicture::Portrait()
{
    constexpr int kWidth = 60;
    constexpr int kHeight = 75;
    auto pixmap = std::make_unique<QPixmap>(kWidth, kHeight);
    pixmap->fill(QColor(120, 170, 220));
    QPainter p(pixmap.get());
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 140, 70));
    p.drawRect(0, 55, kWidth, kHeight - 55);          // ground
    p.setBrush(QColor(50, 60, 110));
    QPainterPath body;
    body.addRoundedRect(12, 44, 36, 40, 14, 14);
    p.drawPath(body);                                   // shoulders
    p.setBrush(QColor(235, 200, 170));
    p.drawEllipse(QPointF(30, 30), 12, 14);             // head
    p.setBrush(QColor(80, 50, 30));
    p.drawChord(QRectF(17, 14, 26, 22), 0, 180 * 16);   // hair
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(25, 30), 1.5, 1.5);
    p.drawEllipse(QPointF(35, 30), 1.5, 1.5);
    p.setPen(QPen(QColor(150, 60, 60), 1.2));
    p.drawArc(QRectF(25, 33, 10, 6), 200 * 16, 140 * 16);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, kWidth - 1, kHeight - 1);          // frame
    p.end();
    TPicture picture;
    picture.pixmap_ = std::move(pixmap);
    return picture;
}

// 'TPicture::Stock()' - a button glyph of the style ("ok", "cancel", "close", "help").
TPicture TPicture::Stock(const std::string& name)
{
    QStyle::StandardPixmap which = QStyle::SP_DialogOkButton;
    if (name == "cancel")
        which = QStyle::SP_DialogCancelButton;
    else if (name == "close")
        which = QStyle::SP_DialogCloseButton;
    else if (name == "help")
        which = QStyle::SP_DialogHelpButton;
    else if (name == "yes")
        which = QStyle::SP_DialogYesButton;
    else if (name == "no")
        which = QStyle::SP_DialogNoButton;
    TPicture picture;
    if (QApplication::instance())
        picture.pixmap_ = std::make_unique<QPixmap>(QApplication::style()->standardIcon(which).pixmap(16, 16));
    return picture;
}

}  // namespace vcl
