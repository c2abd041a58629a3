/*
 * Builds the release notes dialog and decides at start-up whether to offer it. takeWhatsNewOffer
 * compares the stored version with the running one, and the value it returns is meant to go into
 * showWhatsNewDialog as the version seen last. The dialog turns that version and the current kind
 * filter into sections, and makes one collapsible tile for each. A filter change goes through
 * setFilter, which throws the tiles away and builds them again, while the title, counts and chips
 * stay as the constructor made them.
 */
#include "widgets/whats_new_dialog.h"

#include "l10n/app_localizations.h"
#include "services/settings/layout_prefs.h"
#include "widgets/widget_texts.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {

QString kindIcon(ChangeKind kind)
{
    // Looked up once, on the first call, so a font registered after that is not noticed and the
    // plain symbols below stay in use.
    static const bool materialIcons = QFontDatabase::families().contains(QStringLiteral("Material Icons"));
    if (materialIcons)
        return QString(QChar(changeKindIconCodePoint(kind)));
    switch (kind) {
    case ChangeKind::added:
        return QStringLiteral("✚");
    case ChangeKind::improved:
        return QStringLiteral("▲");
    // Leaves the switch so that the tick is also the result for a value outside the enum.
    case ChangeKind::fixed:
        break;
    }
    return QStringLiteral("✔");
}

// The "#rrggbb" form fits both style sheets and HTML. It is copied into the text, so labels
// already built keep the old colour when the palette changes.
QString primaryColourName(const QWidget* w)
{
    return w->palette().color(QPalette::Highlight).name();
}

/// The German texts, from the nearest scope or built when the dialog has none.
const AppLocalizations& localizationsFor(const QWidget* w)
{
    try {
        return AppLocalizations::of(w);
    } catch (const std::logic_error&) {
        // Built on the first failed lookup and kept for the rest of the run, so the returned
        // reference stays valid.
        static const std::unique_ptr<AppLocalizations> german = lookupAppLocalizations(QStringLiteral("de"));
        return *german;
    }
}

} // namespace

// An empty string and no value mean different things here: empty still asks for the dialog, with
// no earlier version known. If "0.9.3" is stored and "0.9.4" is running, the call stores "0.9.4"
// and returns "0.9.3"; the next call finds both equal and returns nothing.
std::optional<QString> takeWhatsNewOffer(LayoutPrefs& prefs, bool welcomeShownThisStart)
{
    if (!hasWhatsNew())
        return std::nullopt;
    const QString seen = prefs.string(seenWhatsNewKey, QString());
    if (seen == currentAppVersion)
        return std::nullopt;
    // Marked before the dialog opens, so quitting during it does not show it again.
    prefs.setString(seenWhatsNewKey, currentAppVersion);
    // Tested only after the version is stored, so a start with the welcome dialog uses up the
    // offer and the next start does not bring it back.
    if (welcomeShownThisStart)
        return std::nullopt;
    return seen;
}

ReleaseTile::ReleaseTile(const ReleaseNotes& release, const QList<ReleaseChange>& changes, bool isNew,
                         bool expanded, QWidget* parent)
    : QWidget(parent)
    , m_version(release.version)
    , m_isNew(isNew)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 4, 0, 4);

    auto* head = new QHBoxLayout;
    auto* toggle = new QToolButton(this);
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setArrowType(Qt::RightArrow);
    m_toggle = toggle;
    head->addWidget(toggle);

    const AppLocalizations& l = localizationsFor(parent ? parent : this);
    auto* version = new QLabel(l.whatsNewVersion(release.version), this);
    version->setStyleSheet(QStringLiteral("color: %1; font-weight: 800;").arg(primaryColourName(this)));
    head->addWidget(version);
    auto* date = new QLabel(release.date, this);
    date->setStyleSheet(QStringLiteral("font-size: 9px;"));
    date->setForegroundRole(QPalette::PlaceholderText);
    head->addWidget(date);
    if (isNew) {
        auto* badge = new QLabel(changeKindLabel(ChangeKind::added).toUpper(), this);
        badge->setObjectName(QStringLiteral("newBadge"));
        badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 6px; padding: 1px 6px;"
                                            " font-size: 8px; font-weight: 800;")
                                 .arg(primaryColourName(this), palette().color(QPalette::HighlightedText).name()));
        head->addWidget(badge);
    }
    head->addStretch(1);
    outer->addLayout(head);

    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(28, 0, 0, 0);
    for (const ReleaseChange& change : changes) {
        auto* row = new QHBoxLayout;
        // name() leaves out the alpha part, so the icon and the label are drawn opaque.
        const QString colour = QColor::fromRgba(changeKindColor(change.kind)).name();
        auto* icon = new QLabel(kindIcon(change.kind), m_body);
        icon->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
        icon->setAlignment(Qt::AlignTop);
        row->addWidget(icon);
        auto* text = new QLabel(m_body);
        text->setTextFormat(Qt::RichText);
        text->setWordWrap(true);
        // The label reads rich text, so the texts are escaped to keep "<" or "&" from being taken
        // as markup. One arg() call with all three values fills the places in a single pass;
        // chained calls would also replace a "%1" that occurs in a change's text.
        text->setText(QStringLiteral("<span style=\"color:%1; font-weight:700\">%2: </span>%3")
                          .arg(colour, changeKindLabel(change.kind).toHtmlEscaped(), change.text.toHtmlEscaped()));
        row->addWidget(text, 1);
        body->addLayout(row);
    }
    outer->addWidget(m_body);

    connect(toggle, &QToolButton::toggled, this, [this](bool on) { setExpanded(on); });
    // Called directly because an unchecked button given false emits no toggled signal, and a
    // collapsed tile would then keep its body showing.
    setExpanded(expanded);
}

bool ReleaseTile::isExpanded() const
{
    // isVisible() would be false for an expanded tile as long as the dialog itself is not shown;
    // isHidden() tells only what setExpanded chose.
    return !m_body->isHidden();
}

// Serves both code and clicks. When called from code, setChecked emits toggled, which enters this
// method a second time; by then the button already matches, so it ends there.
void ReleaseTile::setExpanded(bool expanded)
{
    m_body->setHidden(!expanded);
    // The cast holds because the constructor stores a QToolButton here, and setArrowType exists
    // only on that class.
    auto* toggle = static_cast<QToolButton*>(m_toggle);
    toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    if (toggle->isChecked() != expanded)
        toggle->setChecked(expanded);
}

WhatsNewDialog::WhatsNewDialog(std::optional<QString> sinceVersion, QWidget* parent)
    : QDialog(parent)
    , m_since(std::move(sinceVersion))
{
    setWindowTitle(uiTexts(this).whatsNewTitle());
    auto* layout = new QVBoxLayout(this);

    auto* title = new QLabel(this);
    title->setTextFormat(Qt::RichText);
    title->setText(uiTexts(this).whatsNewTitleHtml()
                       .arg(primaryColourName(this)));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 800;"));
    layout->addWidget(title);

    // Counted over all releases and set once, so the line does not change with the filter.
    const ChangeCounts counts = countChanges();
    m_counts = new QLabel(localizationsFor(parent ? parent : this)
                              .whatsNewCounts(counts.added, counts.improved, counts.fixed),
                          this);
    m_counts->setStyleSheet(QStringLiteral("font-size: 9px;"));
    m_counts->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_counts);

    auto* chipRow = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    // The order must match the enum, with "Alle" in front, because setFilter works out the chip's
    // index from the enum value.
    const QList<std::pair<QString, std::optional<ChangeKind>>> chips{
        {QStringLiteral("Alle"), std::nullopt},
        {changeKindLabel(ChangeKind::added), ChangeKind::added},
        {changeKindLabel(ChangeKind::improved), ChangeKind::improved},
        {changeKindLabel(ChangeKind::fixed), ChangeKind::fixed},
    };
    for (const auto& [label, kind] : chips) {
        auto* chip = new QPushButton(label, this);
        chip->setCheckable(true);
        chip->setProperty("chip", true);
        // Only "Alle" starts checked, in step with m_filter, which starts without a value.
        chip->setChecked(!kind.has_value());
        group->addButton(chip);
        chipRow->addWidget(chip);
        m_chips.append(chip);
        // The kind is captured by value, as the chips list is gone once the constructor ends.
        connect(chip, &QPushButton::clicked, this, [this, kind = kind] { setFilter(kind); });
    }
    chipRow->addStretch(1);
    layout->addLayout(chipRow);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_sectionsHost = new QWidget(scroll);
    // The layout is set before the host goes into the scroll area, which QScrollArea needs to size
    // and show its content properly.
    m_sections = new QVBoxLayout(m_sectionsHost);
    scroll->setWidget(m_sectionsHost);
    layout->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(uiTexts(this).whatsNewOk(), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);

    int width = 480;
    int height = 600;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Leaves 80 pixels of the screen's width free, up to a width of 480: a 400 pixel wide area
        // gives 320, a 1920 wide one 480. A height of 1080 gives 756. The lower limit of 200 below
        // catches very small screens.
        width = std::min(screen->availableGeometry().width() - 80, 480);
        height = int(screen->availableGeometry().height() * 0.7);
    }
    resize(std::max(width, 200), std::max(height, 200));

    rebuildSections();
}

void WhatsNewDialog::setFilter(const std::optional<ChangeKind>& filter)
{
    // Clicking the chip that is already checked ends here, so the tiles keep the state the user
    // gave them.
    if (filter == m_filter)
        return;
    m_filter = filter;
    // Index 0 is "Alle", so a kind sits one place after its enum value: fixed is 2 and its chip is
    // 3.
    const int chipIndex = filter ? int(*filter) + 1 : 0;
    // Needed when the filter is set from code; after a click the chip is already checked.
    // setChecked does not emit clicked, so this does not call setFilter again.
    m_chips[chipIndex]->setChecked(true);
    rebuildSections();
}

QList<ReleaseTile*> WhatsNewDialog::tiles() const
{
    // Headers and dividers share the same host and are passed over by type.
    return m_sectionsHost->findChildren<ReleaseTile*>(QString(), Qt::FindDirectChildrenOnly);
}

QString WhatsNewDialog::countsText() const
{
    return m_counts->text();
}

// Tiles are made anew, so each one returns to its startsExpanded state, whatever the user had
// opened or closed.
void WhatsNewDialog::rebuildSections()
{
    while (QLayoutItem* item = m_sections->takeAt(0)) {
        // Deleted at once rather than with deleteLater, so tiles() cannot find old tiles next to
        // the new ones. The stretch at the end has no widget, and only its item is deleted.
        if (QWidget* w = item->widget())
            delete w;
        delete item;
    }
    // The header it pointed to was deleted in the loop above.
    m_newHeader = nullptr;
    m_versionAfterDivider.clear();

    const QList<ReleaseNotes>& releases = releaseNotes();
    const int since = whatsNewSinceIndex(m_since, releases);
    for (const ReleaseSection& section : whatsNewSections(since, m_filter, releases)) {
        // The index is valid only for the list handed to whatsNewSections, so the same list is
        // used throughout.
        const ReleaseNotes& release = releases[section.releaseIndex];
        if (section.newHeader) {
            auto* header = new QLabel(m_sectionsHost);
            header->setTextFormat(Qt::RichText);
            header->setText(uiTexts(this).whatsNewSinceLastVisit()
                                .arg(primaryColourName(this)));
            m_sections->addWidget(header);
            m_newHeader = header;
        }
        if (section.dividerBefore) {
            auto* divider = new QFrame(m_sectionsHost);
            divider->setFrameShape(QFrame::HLine);
            m_sections->addWidget(divider);
            m_versionAfterDivider = release.version;
        }
        m_sections->addWidget(
            new ReleaseTile(release, section.changes, section.isNew, section.startsExpanded, m_sectionsHost));
    }
    // Takes up the spare height, so a few collapsed tiles stay together at the top.
    m_sections->addStretch(1);
}

void showWhatsNewDialog(QWidget* parent, const std::optional<QString>& sinceVersion)
{
    auto* dialog = new WhatsNewDialog(sinceVersion, parent);
    // open() returns at once, so the dialog has to live on the heap and delete itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

#include "moc_whats_new_dialog.cpp"
