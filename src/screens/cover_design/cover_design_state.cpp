/*
 * Holds the rules of the cover design's working copy: reading it from the book, moving texts on a
 * grid of five columns and five rows, and turning it back into an update. Cells run from 0 to 24
 * row by row, and -1 means hidden; visibility has no field of its own in the state. `fromProject`
 * folds the book's show flags into the cells and `toUpdate` derives them again. The file also
 * loads and stores the view flags of a design dialog.
 */
#include "screens/cover_design/cover_design_state.h"

#include "records/tables.h"
#include "services/settings/layout_prefs.h"

#include <algorithm>

namespace {

int presetCellOf(CoverTemplate t, CoverElement e)
{
    const CoverPresetCells p = coverPreset(t);
    switch (e) {
    case CoverElement::title: return p.title;
    case CoverElement::subtitle: return p.subtitle;
    case CoverElement::author: return p.author;
    case CoverElement::publisher: return p.publisher;
    case CoverElement::isbn: return p.isbn;
    }
    return -1;
}

} // namespace

// Integer division by 5 gives the row: cell 9 is in row 1 and counts as top, cell 12 in row 2 as
// center, cell 15 in row 3 as bottom.
CoverTitlePosition titlePositionForCell(int cell)
{
    if (cell < 0 || cell / 5 <= 1)
        return CoverTitlePosition::top;
    if (cell / 5 == 2)
        return CoverTitlePosition::center;
    return CoverTitlePosition::bottom;
}

// Subtitle and ISBN have no show flag here, so their stored cell alone says whether they are
// hidden. A stored darkening of 0.9 is read as 0.8.
CoverDesignState CoverDesignState::fromProject(const Project& p)
{
    CoverDesignState s;
    s.coverTemplate = enumFromName<CoverTemplate>(p.coverTemplate);
    s.lettering = coverLetteringFromName(p.coverLettering);
    s.titleCell = p.coverShowTitle ? int(p.coverTitleCell) : -1;
    s.subtitleCell = int(p.coverSubtitleCell);
    s.authorCell = p.coverShowAuthor ? int(p.coverAuthorCell) : -1;
    s.publisherCell = p.coverShowPublisher ? int(p.coverPublisherCell) : -1;
    s.isbnCell = int(p.coverIsbnCell);
    s.titleAlign = p.coverTitleAlign;
    s.scrim = std::clamp(p.coverScrim, 0.0, 0.8);
    s.colorHex = p.coverColor;
    s.textInImage = p.coverTextInImage;
    s.textColor = p.coverTextColor;
    s.textShadow = p.coverTextShadow;
    s.titleFont = p.coverTitleFont;
    s.scene = PromptChoices::tryDecode(p.coverSceneChoices).value_or(PromptChoices{});
    return s;
}

int CoverDesignState::cellOf(CoverElement e) const
{
    switch (e) {
    case CoverElement::title: return titleCell;
    case CoverElement::subtitle: return subtitleCell;
    case CoverElement::author: return authorCell;
    case CoverElement::publisher: return publisherCell;
    case CoverElement::isbn: return isbnCell;
    }
    return -1;
}

// Keeps the cell range: any negative value becomes -1 and anything above the last cell becomes 24,
// so -7 hides the text and 30 puts it bottom right.
void CoverDesignState::setCell(CoverElement e, int cell)
{
    const int v = cell < 0 ? -1 : std::min(cell, 24);
    switch (e) {
    case CoverElement::title: titleCell = v; break;
    case CoverElement::subtitle: subtitleCell = v; break;
    case CoverElement::author: authorCell = v; break;
    case CoverElement::publisher: publisherCell = v; break;
    case CoverElement::isbn: isbnCell = v; break;
    }
}

// The former cell is not remembered; hiding a text and showing it again puts it at the preset, not
// where it was.
void CoverDesignState::toggle(CoverElement e, bool on)
{
    setCell(e, on ? presetCellOf(coverTemplate, e) : -1);
}

void CoverDesignState::applyTemplate(CoverTemplate value)
{
    coverTemplate = value;
    // Custom stops here, so alignment and cells stay as they are and become the starting point for
    // manual placement.
    if (value == CoverTemplate::custom)
        return;
    titleAlign = QStringLiteral("center");
    for (CoverElement e : kCoverElements)
        if (cellOf(e) >= 0)
            setCell(e, presetCellOf(value, e));
}

// Hidden texts are written as cell -1 together with a false show flag, so a text's earlier cell is
// not kept in the update.
BookDetailsUpdate CoverDesignState::toUpdate() const
{
    BookDetailsUpdate u;
    u.coverTitleAlign = titleAlign;
    u.coverFit = ImageFitMode::fill;
    u.coverScrim = scrim;
    u.coverColor = colorHex;
    u.coverTemplate = enumName(coverTemplate);
    u.coverLettering = coverLetteringStored(lettering);
    u.coverTitleCell = titleCell;
    u.coverSubtitleCell = subtitleCell;
    u.coverAuthorCell = authorCell;
    u.coverPublisherCell = publisherCell;
    u.coverIsbnCell = isbnCell;
    u.coverTextInImage = textInImage;
    u.coverShowTitle = titleCell >= 0;
    u.coverShowAuthor = authorCell >= 0;
    u.coverShowPublisher = publisherCell >= 0;
    u.coverTitlePosition = titlePositionForCell(titleCell);
    u.coverTextColor = textColor;
    u.coverTextShadow = textShadow;
    u.coverTitleFont = titleFont;
    u.coverSceneChoices = scene.encode().value_or(QString());
    return u;
}

// Goes through the same update as saving, applied to a copy. The two fields below must be restored
// after that, because the update sets them too.
Project CoverDesignState::draftProject(const Project& book) const
{
    Project p = book;
    bookrules::applyBookDetails(p, toUpdate());
    // The draft keeps the book's stored fit and title position: only the
    // fields a prompt reads follow the dialog.
    p.coverFit = book.coverFit;
    p.coverTitlePosition = book.coverTitlePosition;
    return p;
}

// The ISBN is never listed, even when it has a cell. Texts are trimmed, so a title " Mia " is
// expected as "Mia".
QStringList CoverDesignState::expectedTexts(const Project& book, const QString& publisherName) const
{
    QStringList out;
    auto add = [&out](bool shown, const QString& text) {
        if (shown && !text.trimmed().isEmpty())
            out << text.trimmed();
    };
    add(titleCell >= 0, book.title);
    add(subtitleCell >= 0, book.subtitle);
    add(authorCell >= 0, book.author);
    add(publisherCell >= 0, publisherName);
    return out;
}

// "7" gives 4, "0" gives 1 and " 3 " gives 3; text or a number too large for int gives 1.
int parseDraftCount(const QString& stored)
{
    bool ok = false;
    const int n = stored.trimmed().toInt(&ok);
    return ok ? std::clamp(n, 1, 4) : 1;
}

// The fallbacks equal the member defaults, so a missing entry and missing preferences give the
// same flags. Keys are prefix plus name, such as "coverDesign.overlays".
DesignViewFlags DesignViewFlags::read(const LayoutPrefs* prefs, const QString& prefix)
{
    DesignViewFlags f;
    if (!prefs)
        return f;
    f.showOverlays = prefs->flag(prefix + QStringLiteral("overlays"), true);
    f.shopView = prefs->flag(prefix + QStringLiteral("shopView"), false);
    f.showGuides = prefs->flag(prefix + QStringLiteral("guides"), false);
    f.wrapView = prefs->flag(prefix + QStringLiteral("wrapView"), false);
    f.draftCount = parseDraftCount(prefs->string(prefix + QStringLiteral("drafts"), QStringLiteral("1")));
    return f;
}

// Uses the same keys as `read`, and both must change together. The draft count is stored
// unclamped; the limit is applied on reading.
void DesignViewFlags::write(LayoutPrefs* prefs, const QString& prefix) const
{
    if (!prefs)
        return;
    prefs->setFlag(prefix + QStringLiteral("overlays"), showOverlays);
    prefs->setFlag(prefix + QStringLiteral("shopView"), shopView);
    prefs->setFlag(prefix + QStringLiteral("guides"), showGuides);
    prefs->setFlag(prefix + QStringLiteral("wrapView"), wrapView);
    prefs->setString(prefix + QStringLiteral("drafts"), QString::number(draftCount));
}
