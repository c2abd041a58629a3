#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

#include "models/book_setup.h"
#include "utils/user_error.h"

namespace pdf {

/// A failure of the PDF writer, its fonts or images; what() is a German
/// message fit for the user.
class PdfError : public UserError {
public:
    explicit PdfError(const QString& message) : UserError(message) {}
    explicit PdfError(const std::string& message) : UserError(QString::fromStdString(message)) {}
    explicit PdfError(const char* message) : UserError(QString::fromUtf8(message)) {}
};

/// Metrics of one glyph in units of the font size (em).
struct GlyphMetrics {
    double advance = 0;
    /// Right edge of the glyph's outline, from the pen position.
    double rightEdge = 0;
};

/// A glyph as HarfBuzz shaped it, in units of the font size (em);
/// `cluster` is the byte offset in the UTF-8 text it came from.
struct ShapedGlyph {
    quint32 index = 0;
    double xAdvance = 0;
    double xOffset = 0;
    double yOffset = 0;
    quint32 cluster = 0;
};

/// One TrueType face: FreeType for outlines and the PDF embedding,
/// HarfBuzz for shaping. Immutable once loaded; a face may be used by one
/// build at a time (FreeType faces are not shared between threads).
class PdfFont {
public:
    /// Throws PdfError when the bytes are no font FreeType can open.
    static std::shared_ptr<const PdfFont> fromBytes(const QByteArray& bytes, const QString& name = {});
    ~PdfFont();

    QString name() const { return m_name; }
    /// Typographic ascent (positive) and descent (positive) in em.
    double ascent() const;
    double descent() const;
    /// Shapes one run of text (left to right).
    QList<ShapedGlyph> shape(const QByteArray& utf8) const;
    /// Width of `text` at `size` points with `letterSpacing` after every
    /// character cluster.
    double advance(const QString& text, double size, double letterSpacing = 0) const;
    /// Whether the face is an italic cut; italic text in an upright face is
    /// drawn slanted by kObliqueDegrees.
    bool isItalic() const;
    /// None when the face has no glyph for the character.
    std::optional<GlyphMetrics> glyphMetrics(char32_t ch) const;

    struct Impl;
    const Impl& impl() const { return *m_impl; }

private:
    PdfFont() = default;
    std::unique_ptr<Impl> m_impl;
    QString m_name;
};
using FontRef = std::shared_ptr<const PdfFont>;

/// The faces of a book font: a missing bold cut repeats the regular face, a
/// missing italic cut the upright one (italic text is then slanted, see
/// `PdfFont::isItalic`).
struct BookFontFaces {
    FontRef regular;
    FontRef bold;
    FontRef italic;
    FontRef boldItalic;
    /// The face for a run of text.
    const FontRef& pick(bool isBold, bool isItalic) const
    {
        return isItalic ? (isBold ? boldItalic : italic) : (isBold ? bold : regular);
    }
};

/// Slant of the synthetic oblique that stands in for a missing italic cut, degrees.
constexpr double kObliqueDegrees = 12;

/// Where the font assets of this build live ("assets/fonts" beside the
/// program, else the build tree's); the path of one asset, or none.
std::optional<QString> locatePrintFontAsset(const QString& assetPath);

/// Loads an asset ("assets/fonts/Nunito-Regular.ttf"); throws PdfError
/// with a German message naming the file when it is missing or broken.
FontRef loadFontAsset(const QString& assetPath);

/// Both faces of a book font from the assets; throws PdfError.
BookFontFaces loadBookFont(BookFont font);

} // namespace pdf
