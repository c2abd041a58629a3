#pragma once

#include "utils/cover_ink.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>
#include <variant>

struct Project;

/// Which face a cover text is set in; the title and back-text faces fall
/// back to bold and regular when the book names no font of its own.
enum class CoverFace { regular, bold, coverTitle, backText };

struct CoverTextDrawing {
    QString text;
    CoverFace face = CoverFace::regular;
    double sizePt = 12;
    /// Line height factor; 0 leaves the face's own.
    double lineHeight = 0;
    QColor color;
    /// Drawn first, shifted right and down by 0.05 × the size.
    std::optional<QColor> shadow;
    bool operator==(const CoverTextDrawing&) const = default;
};

/// An EAN-13 in its ISBN form with an optional five-digit add-on.
struct CoverBarcodeDrawing {
    QString digits;
    QString addon;
    bool operator==(const CoverBarcodeDrawing&) const = default;
};

/// A QR code of level L, 20 mm square on a white box.
struct CoverQrDrawing {
    QString url;
    bool operator==(const CoverQrDrawing&) const = default;
};

/// The publisher logo, 14 mm high.
struct CoverLogoDrawing {
    bool operator==(const CoverLogoDrawing&) const = default;
};

using CoverDrawing = std::variant<CoverTextDrawing, CoverBarcodeDrawing, CoverQrDrawing, CoverLogoDrawing>;

/// The drawings of one grid cell, top to bottom.
struct CoverCellGroup {
    int cell = 0;
    QList<CoverDrawing> drawings;
    bool operator==(const CoverCellGroup&) const = default;
};

/// Cells in the order they were first used.
using CoverCellMap = QList<CoverCellGroup>;

/// What a cover build knows of the images and files before it places texts.
struct CoverTextState {
    std::optional<coverink::CellLuminances> coverLuminances;
    std::optional<coverink::CellLuminances> backLuminances;
    bool hasBackLogo = false;
};

namespace covergrid {

/// 0 … 24 places an element; anything else (also stored values above 24) is off.
bool isShownCell(qint64 cell);

/// The 13 digits of a valid ISBN-13, none otherwise (an ISBN-10 never has bars).
std::optional<QString> isbnBarcodeData(const QString& isbn);
/// "ISBN " and the ISBN hyphenated by the registration ranges when it is
/// valid, else as typed.
QString isbnLine(const QString& isbn);
/// The trimmed add-on when it is exactly five digits.
std::optional<QString> priceAddon(const QString& text);
/// The address without its "http://" or "https://" prefix.
QString websiteLine(const QString& address);

CoverCellMap coverCells(const Project& project, const QString& publisherName, const CoverTextState& state);
CoverCellMap backCells(const Project& project, const QString& publisherName, bool textInImage, bool hasImage,
                       const CoverTextState& state, const QString& makerWebsite);

} // namespace covergrid
