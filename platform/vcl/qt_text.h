// Private to the library: texts between the programs' byte strings and Qt, and colours/fonts.
#pragma once

#include "platform/vcl/graphics.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringDecoder>

#include <string>

namespace vcl::detail {

// 'ToQ()' - a program text as Qt text: UTF-8 when it is valid UTF-8, else Latin-1 byte by byte
// (bytes from the network and old files stay readable).
inline QString ToQ(const std::string& text)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString result = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (decoder.hasError())
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    return result;
}

// 'FromQ()' - a Qt text as a program text (UTF-8).
inline std::string FromQ(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// 'ToQColor()' - a Windows colour 0x00BBGGRR as a Qt colour.
inline QColor ToQColor(TColor color)
{
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

// 'ToQFont()' - a control font on the DejaVu faces.
QFont ToQFont(const TFont& font);

// 'StripAccel()' - a caption without its accelerator marks ("&&" stays one "&").
QString StripAccel(const QString& caption);

}  // namespace vcl::detail
