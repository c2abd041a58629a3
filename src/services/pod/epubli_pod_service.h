#pragma once

#include "models/enum_names.h"
#include "services/pod/pod_service.h"
#include "utils/date_time.h"
#include "utils/json.h"

#include <QString>
#include <optional>

/// epubli has no live connection: the user uploads exported print files on
/// its website. Every live operation fails with the export-only message.
class EpubliPodService final : public FixedAnswerPodService {
public:
    EpubliPodService();
    /// "epubli wird über den Druckdaten-Export abgewickelt, …".
    static QString exportOnlyMessage();
};

#define BILVARO_BOOK_BINDING(X) X(paperback) X(hardcover) X(coil) X(saddleStitch)
BILVARO_ENUM(BookBinding, paperback, BILVARO_BOOK_BINDING)
#undef BILVARO_BOOK_BINDING

#define BILVARO_PRINT_COLOR(X) X(color) X(blackWhite)
BILVARO_ENUM(PrintColor, color, BILVARO_PRINT_COLOR)
#undef BILVARO_PRINT_COLOR

/// epubli's papers; the value names are the wire names.
#define BILVARO_EPUBLI_PAPER(X) X(white80) X(cream80) X(white140) X(white170) X(gloss250)
BILVARO_ENUM(EpubliPaper, white140, BILVARO_EPUBLI_PAPER)
#undef BILVARO_EPUBLI_PAPER

/// The general paper choice of the order form.
#define BILVARO_PAPER_TYPE(X) X(standard) X(premium) X(coated)
BILVARO_ENUM(PaperType, standard, BILVARO_PAPER_TYPE)
#undef BILVARO_PAPER_TYPE

namespace epubli {
/// "paperback", "hardcover", "coil", "saddle_stitch".
QString wireName(BookBinding value);
/// "Softcover", "Hardcover", "Ringbindung", "Heftbindung".
QString label(BookBinding value);
/// The value with that wire name exactly, else `paperback`.
BookBinding bindingFromWire(const std::optional<QString>& text);

/// "color", "bw".
QString wireName(PrintColor value);
/// "Farbe", "Schwarz-Weiß".
QString label(PrintColor value);
PrintColor colorFromWire(const std::optional<QString>& text);

/// The value name.
QString wireName(EpubliPaper value);
/// Sheet thickness in millimetres, for the spine width.
double caliperMm(EpubliPaper value);
QString label(EpubliPaper value);
/// The value of that name, else `white140`.
EpubliPaper paperFromWire(const std::optional<QString>& text);

/// "standard", "premium", "coated".
QString wireName(PaperType value);
/// "Standard", "Premium", "Glänzend".
QString label(PaperType value);
PaperType paperTypeFromWire(const std::optional<QString>& text);
} // namespace epubli

/// The last epubli export of a book, offered again while the fingerprint holds.
struct EpubliExport {
    QString fp;
    QString dir;
    QString interior;
    QString cover;
    DateTime at;

    /// {"fp", "dir", "interior", "cover", "at"} in this order.
    Json toJson() const;
    /// None unless an object whose four names are texts; a missing or
    /// unreadable "at" is taken as now.
    static std::optional<EpubliExport> fromJson(const Json& value);

    bool operator==(const EpubliExport&) const = default;
};

/// The epubli choices of one book, kept under "_epubliBook" of its product codes.
struct EpubliBookSettings {
    BookBinding binding = BookBinding::paperback;
    PrintColor color = PrintColor::color;
    EpubliPaper paper = EpubliPaper::white140;
    double bleedInterior = 3.0;
    double bleedCover = 3.0;

    /// JSON text of {"binding", "color", "paper", "bleedInterior", "bleedCover"}.
    QString encode() const;
    /// None for blank text, text that is no JSON object, or a failure while
    /// reading; defaults for missing or unknown values (cover bleed 11 mm for
    /// a hardcover); a bleed is taken only as a number of 0 or more.
    static std::optional<EpubliBookSettings> decode(const std::optional<QString>& text);

    bool operator==(const EpubliBookSettings&) const = default;
};
