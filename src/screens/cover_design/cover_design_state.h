#pragma once

#include "models/book_setup.h"
#include "models/prompt_choices.h"
#include "providers/book_editor/book_details_update.h"
#include "services/prompts/cover_layout_prompt.h"

#include <QString>
#include <QStringList>
#include <array>

class LayoutPrefs;
struct Project;

/// The five front-cover texts in chip order.
enum class CoverElement { title, subtitle, author, publisher, isbn };
constexpr std::array<CoverElement, 5> kCoverElements{CoverElement::title, CoverElement::subtitle,
                                                     CoverElement::author, CoverElement::publisher,
                                                     CoverElement::isbn};

/// Position of a title cell: hidden or rows 0–1 "top", row 2 "center", rows 3–4 "bottom".
CoverTitlePosition titlePositionForCell(int cell);

/// The working copy of the cover design fields that the cover dialog edits;
/// it reaches the book only through `toUpdate`.
struct CoverDesignState {
    CoverTemplate coverTemplate = CoverTemplate::custom;
    CoverLettering lettering = CoverLettering::automatic;
    int titleCell = -1;
    int subtitleCell = -1;
    int authorCell = -1;
    int publisherCell = -1;
    int isbnCell = -1;
    QString titleAlign = QStringLiteral("center");
    double scrim = 0;
    QString colorHex;
    bool textInImage = false;
    QString textColor;
    bool textShadow = false;
    QString titleFont;
    PromptChoices scene;

    /// Read from the book: hidden title, author and publisher read as -1;
    /// the darkening clamped to 0 … 0.8; unreadable mood choices as none.
    static CoverDesignState fromProject(const Project& project);

    int cellOf(CoverElement element) const;
    void setCell(CoverElement element, int cell);
    /// On: the element goes to its preset cell of the current template; off: -1.
    void toggle(CoverElement element, bool on);
    /// Any template but `custom` centres the title and moves the shown texts
    /// to their preset cells; hidden ones stay hidden.
    void applyTemplate(CoverTemplate value);

    /// The one write of the dialog's values.
    BookDetailsUpdate toUpdate() const;
    /// The book with the dialog's values in place of its cover fields.
    Project draftProject(const Project& book) const;
    /// Title, subtitle, author and publisher as far as shown and not blank.
    QStringList expectedTexts(const Project& book, const QString& publisherName) const;
};

/// The preview view flags and draft count of a design dialog, kept in the
/// preferences under the dialog's prefix ("coverDesign." or "backDesign.").
struct DesignViewFlags {
    bool showOverlays = true;
    bool shopView = false;
    bool showGuides = false;
    bool wrapView = false;
    int draftCount = 1;

    static DesignViewFlags read(const LayoutPrefs* prefs, const QString& prefix);
    void write(LayoutPrefs* prefs, const QString& prefix) const;
};
using CoverDesignViewFlags = DesignViewFlags;

/// A stored draft count: a whole number clamped to 1 … 4, 1 when unreadable.
int parseDraftCount(const QString& stored);
