#pragma once

#include "models/enum_names.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

struct Project;

/// Ready-made arrangements of the front cover.
#define BILVARO_COVER_TEMPLATE_VALUES(X) X(classic) X(hero) X(bottomTitle) X(banner) X(framed) X(custom)
BILVARO_ENUM(CoverTemplate, custom, BILVARO_COVER_TEMPLATE_VALUES)
#undef BILVARO_COVER_TEMPLATE_VALUES

/// Lettering of the cover title; `automatic` is stored as the empty text.
#define BILVARO_COVER_LETTERING_VALUES(X) X(automatic) X(playful) X(fairytale) X(bold) X(classic) X(crayon)
BILVARO_ENUM(CoverLettering, automatic, BILVARO_COVER_LETTERING_VALUES)
#undef BILVARO_COVER_LETTERING_VALUES

/// Stored name; unknown, empty or "auto" read as `automatic`.
CoverLettering coverLetteringFromName(const QString& name);
/// The text to store: the name, or the empty text for `automatic`.
QString coverLetteringStored(CoverLettering lettering);
QString letteringSentence(CoverLettering lettering);

/// Grid cells of the painted front-cover texts (-1 = off) and the title alignment.
struct CoverCells {
    QString align;
    int titleCell = -1;
    int subtitleCell = -1;
    int authorCell = -1;
    int publisherCell = -1;
    int isbnCell = -1;
};

/// Default cells of a template.
struct CoverPresetCells {
    int title = 2;
    int subtitle = 7;
    int author = 22;
    int publisher = 22;
    int isbn = 24;
    bool operator==(const CoverPresetCells&) const = default;
};

/// Texts painted into the front cover (empty = not painted).
struct CoverLayoutTexts {
    QString author;
    QString isbn;
    QString publisher;
    /// Print safe-zone sentence; empty without a print-guide mode.
    QString safetySentence;
    QString subtitle;
    QString title;
};

/// Sentence of the print safe zone of a book's cover for a print-guide mode
/// ("pdf" or "order"); `front` false for the back cover. The print service's
/// printSafeZoneSentence unless a caller supplies another.
using PrintSafeZoneSentence =
    std::function<QString(const Project& project, const QString& printGuideMode, bool front)>;

/// "Lass …, … und … ruhige, kontrastarme Flächen … frei – …" for the cells of
/// 0 or more (first phrase wins); empty when there is none.
QString textFreeAreasInstruction(const QList<int>& cells);
CoverPresetCells coverPreset(CoverTemplate coverTemplate);
QString coverLayoutInstruction(CoverTemplate coverTemplate, const CoverLayoutTexts& texts,
                               const CoverCells& cells, CoverLettering lettering);
QString coverOverlayInstruction(CoverTemplate coverTemplate, const QList<int>& cells);
/// The front-cover layout instruction of a book. The safe-zone sentence is
/// asked of `safeZone` only with a print-guide mode.
QString coverLayoutPromptFor(const Project& project, const QString& publisherName,
                             const std::optional<QString>& printGuideMode = std::nullopt,
                             const PrintSafeZoneSentence& safeZone = {});

namespace coverlayout {
/// "linksbündig" for "left", "rechtsbündig" for "right", else "zentriert".
QString alignmentWord(const QString& align);
/// The safe-zone sentence, or empty without a mode; without a source it is
/// the book's own print safe zone.
QString safetySentenceFor(const Project& project, const std::optional<QString>& printGuideMode,
                          const PrintSafeZoneSentence& safeZone, bool front);
/// The trimmed ISBN without a leading "isbn", colons and blanks.
QString strippedIsbn(const QString& isbn);
/// Joins the non-empty parts with one space.
QString joinNonEmpty(const QStringList& parts);
/// The close of a painted-text list: the margin sentence when no safe-zone
/// sentence will follow, then the ban on invented lettering.
QString paintedTextClosing(const QString& safetySentence);
} // namespace coverlayout
