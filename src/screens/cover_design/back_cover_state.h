#pragma once

#include "models/prompt_choices.h"
#include "providers/book_editor/book_details_update.h"
#include "screens/cover_design/cover_design_state.h"
#include "services/prompts/back_cover_layout_prompt.h"
#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

class LayoutPrefs;
struct Project;

/// The twelve back-cover elements in chip, placer and loop order.
enum class BackElement { title, blurb, author, publisher, isbn, url, barcode, age, qr, logo, series, quote };
constexpr std::array<BackElement, 12> kBackElements{
    BackElement::title, BackElement::blurb,   BackElement::author, BackElement::publisher,
    BackElement::isbn,  BackElement::url,     BackElement::barcode, BackElement::age,
    BackElement::qr,    BackElement::logo,    BackElement::series, BackElement::quote};

/// Number of runs of non-blank characters.
int backBlurbWordCount(const QString& text);
/// The blurb fits up to 60 words when the AI paints it, 120 when the PDF lays it over.
int backBlurbWordLimit(bool textInImage);
/// "ab N Jahren" from the leading number of the book format's age range,
/// "ab 1 Jahr" for 0, empty without a number.
QString backAgeSuggestion(const Project& project);
/// Whether the book's ISBN makes a printable EAN-13 barcode.
bool backIsbn13Valid(const Project& project);
/// At most five digits; everything else is dropped.
QString backPriceAddonFiltered(const QString& text);

/// The working copy of the back-cover design that the back-cover dialog
/// edits; it reaches the book only through `toUpdate`.
struct BackCoverDesignState {
    QString textAlign = QStringLiteral("center");
    bool textInImage = false;
    bool useCover = false;
    BackCoverTextLayout layout = BackCoverTextLayout::classic;
    std::array<int, 12> cells{};
    QString ageText, seriesText, quoteText, qrUrl, priceAddon;
    std::optional<QString> logoFile;
    QString textColor;
    bool textShadow = false;
    QString textFont;
    double scrim = 0;
    /// Empty: like the cover; else a lettering name ("auto" stays distinct).
    QString lettering;
    QString colorHex;
    PromptChoices scene;

    BackCoverDesignState() { cells.fill(-1); }
    /// Read from the book: the darkening clamped to 0 … 0.8, unreadable mood
    /// choices as none, an empty age note from the format's suggestion and an
    /// empty QR target from `makerWebsite`.
    static BackCoverDesignState fromProject(const Project& project, const QString& makerWebsite);

    int cellOf(BackElement element) const { return cells[size_t(element)]; }
    void setCell(BackElement element, int cell);
    int presetCell(BackElement element) const;
    /// On: the element goes to its preset cell of the current layout; off: -1.
    void toggle(BackElement element, bool on);
    /// Any layout but `custom` sets the alignment ("left" for `column`) and
    /// moves the placed elements to their preset cells.
    void applyTemplate(BackCoverTextLayout value);
    /// Takes a series template's back part; the logo only when `logoExists`
    /// says the plain name is a file of this book.
    void applySeries(const Json& back, const std::function<bool(const QString&)>& logoExists);

    /// The one write of the dialog (the blurb always empty, the fit "fill").
    BookDetailsUpdate toUpdate() const;
    /// The book with the dialog's values; show flags and fit stay the book's.
    Project draftProject(const Project& book) const;
    /// Texts that painted lettering must show, in reading order.
    QStringList expectedTexts(const Project& book, const QString& publisherName) const;
};

using BackCoverViewFlags = DesignViewFlags;
