// Colours, fonts and pictures of the class library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QPixmap;

namespace vcl {

// 'TColor' - a Windows colour value 0x00BBGGRR.
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clBtnFace = clSilver;   // face colour of buttons and dialogs
constexpr TColor clWindow = clWhite;     // background of edits and lists

// 'TFont' - a control's font. Windows face names map onto the DejaVu faces of this machine:
// "MS Sans Serif" (and any other sans face) to DejaVu Sans, "Courier"/"Courier New" to
// DejaVu Sans Mono, "Times New Roman" to DejaVu Serif. Size is in points at 96 dpi.
struct TFont {
    std::string Name = "MS Sans Serif";
    int Size = 8;
    bool Bold = false;
    bool Italic = false;
    TColor Color = clBlack;
};

// 'TPicture' - an image for a picture control, an icon or a button glyph.
class TPicture {
public:
    TPicture();
    ~TPicture();
    TPicture(const TPicture& other);
    TPicture& operator=(const TPicture& other);

    // 'LoadFromFile()' - reads a PNG, BMP, ICO, ... file (a Windows or host path); false on failure.
    bool LoadFromFile(const std::string& path);
    bool Empty() const;
    int Width() const;
    int Height() const;

    // Pictures drawn by the library itself.
    static TPicture ProgramIcon();   // the default icon of a program: a printer
    static TPicture Portrait();      // a small framed photograph-like picture
    static TPicture Stock(const std::string& name);   // "ok", "cancel", "close", "help"

    const QPixmap* Pixmap() const;   // for the library itself; nullptr when empty

private:
    std::unique_ptr<QPixmap> pixmap_;
};

}  // namespace vcl
