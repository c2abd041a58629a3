#pragma once

#include "services/prompts/cover_layout_prompt.h"

/// Ready-made arrangements of the back cover.
#define BILVARO_BACK_COVER_TEXT_LAYOUT_VALUES(X) X(classic) X(column) X(sign) X(frame) X(custom)
BILVARO_ENUM(BackCoverTextLayout, classic, BILVARO_BACK_COVER_TEXT_LAYOUT_VALUES)
#undef BILVARO_BACK_COVER_TEXT_LAYOUT_VALUES

/// Grid cells of the painted back-cover texts (-1 = off) and the blurb alignment.
struct BackCoverCells {
    int ageCell = -1;
    QString align;
    int authorCell = -1;
    int blurbCell = -1;
    int isbnCell = -1;
    int publisherCell = -1;
    int quoteCell = -1;
    int seriesCell = -1;
    int titleCell = -1;
};

/// Default cells of a back-cover layout.
struct BackCoverPresetCells {
    int age, author, barcode, blurb, isbn, logo, publisher, qr, quote, series, title, url;
    bool operator==(const BackCoverPresetCells&) const = default;
};

/// Texts painted into the back cover (empty = not painted) and the sentences around them.
struct BackCoverLayoutTexts {
    QString age;
    QString author;
    /// Grid phrase of the barcode area; empty without a barcode.
    QString barcodePhrase;
    QString blurb;
    QString isbn;
    QString letteringSentence;
    QString publisher;
    QString quote;
    QString safetySentence;
    QString series;
    QString title;
};

/// The book's barcode cell: its stored cell for a valid ISBN-13, else -1.
int backCoverBarcodeCellOf(const Project& project);
BackCoverPresetCells backCoverPreset(BackCoverTextLayout layout);
QString backCoverLayoutInstruction(BackCoverTextLayout layout, const BackCoverLayoutTexts& texts,
                                   const BackCoverCells& cells);
QString backCoverOverlayInstruction(BackCoverTextLayout layout, const QList<int>& cells);
/// The back-cover layout instruction of a book; `blurbOverride` stands in for
/// a missing blurb. The safe-zone sentence is asked of `safeZone` only with a mode.
QString backCoverLayoutPromptFor(const Project& project, const QString& publisherName,
                                 const std::optional<QString>& blurbOverride = std::nullopt,
                                 const std::optional<QString>& printGuideMode = std::nullopt,
                                 const PrintSafeZoneSentence& safeZone = {});
