/*
 * Shows a book's plot text together with its chosen structure, and lets the user insert or remove
 * a structure template. User actions write to the book's details controller; they do not touch the
 * chip or the outline directly. Changes reported by the book or the cloud session come back
 * through refresh(), which rebuilds the visible state from the provider and then applies the write
 * permission. The outline saves its beats with a delay, so its pending save has to be discarded
 * before its structure is replaced or removed.
 */
#include "screens/story_assistant/story_plot_tab.h"
#include "screens/story_assistant/story_plot_fields.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/cloud_provider.h"
#include "screens/story_assistant/story_structure_outline.h"
#include "screens/story_assistant/story_structure_picker.h"
#include "services/settings/layout_prefs.h"
#include "theme/material_icons.h"
#include "widgets/widget_texts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

bool storyAssistantWritable(const BookEditorProvider& provider, const CloudProvider* cloud)
{
    return !provider.saving().isLocked() && (!cloud || cloud->canEdit());
}

// A null widget falls back to the default palette. The theme counts as dark when the window colour
// is darker than its text: a window lightness of 30 with a text lightness of 230 gives a dark
// scheme.
ColorScheme storyAssistantScheme(const QWidget* widget)
{
    const QPalette p = widget ? widget->palette() : QPalette();
    const bool dark = p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
    ColorScheme scheme = ColorScheme::fromSeed(p.color(QPalette::Highlight).rgb(), dark);
    // The scheme derived from the seed may carry a different primary; this puts back the exact
    // accent of the palette.
    scheme.primary = p.color(QPalette::Highlight);
    return scheme;
}

namespace {


QLabel* plotSectionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

} // namespace

StoryPlotTab::StoryPlotTab(BookEditorProvider& provider, LayoutPrefs& prefs, CloudProvider* cloud,
                           TimerSource& timers, QTextDocument* plot, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_prefs(prefs), m_cloud(cloud), m_timers(timers), m_plot(plot)
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("plotTab"));
    const ColorScheme scheme = storyAssistantScheme(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 0);
    column->setSpacing(8);

    // The template row stays in place; everything below it scrolls.
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    m_structureButton = new QPushButton(t.plotTabStructureButton(), this);
    m_structureButton->setObjectName(QStringLiteral("structureButton"));
    m_structureButton->setIcon(materialicons::icon(QStringLiteral("account_tree"), scheme.primary, 18));
    connect(m_structureButton, &QPushButton::clicked, this, &StoryPlotTab::pickStructure);
    top->addWidget(m_structureButton);

    m_chip = new QFrame(this);
    m_chip->setObjectName(QStringLiteral("structureChip"));
    m_chip->setStyleSheet(QStringLiteral("#structureChip { border: 1px solid %1; border-radius: 8px; }")
                              .arg(scheme.outlineVariant.name()));
    auto* chipRow = new QHBoxLayout(m_chip);
    chipRow->setContentsMargins(8, 2, 2, 2);
    chipRow->setSpacing(4);
    auto* chipIcon = new QLabel(m_chip);
    chipIcon->setPixmap(materialicons::pixmap(QStringLiteral("account_tree"), scheme.primary, 16));
    chipRow->addWidget(chipIcon);
    m_chipLabel = new QLabel(m_chip);
    m_chipLabel->setObjectName(QStringLiteral("structureChipLabel"));
    chipRow->addWidget(m_chipLabel);
    m_chipDelete = new QToolButton(m_chip);
    m_chipDelete->setObjectName(QStringLiteral("structureChipDelete"));
    m_chipDelete->setAutoRaise(true);
    m_chipDelete->setToolTip(t.plotTabChipDelete());
    m_chipDelete->setIcon(materialicons::icon(QStringLiteral("cancel"), scheme.onSurfaceVariant, 16));
    // Without an icon the button would be blank, so a text cross takes its place.
    if (m_chipDelete->icon().isNull())
        m_chipDelete->setText(QStringLiteral("✕"));
    connect(m_chipDelete, &QToolButton::clicked, this, &StoryPlotTab::removeStructure);
    chipRow->addWidget(m_chipDelete);
    top->addWidget(m_chip);
    top->addStretch(1);
    column->addLayout(top);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("plotScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 12);
    list->setSpacing(8);

    // This container stays for the life of the tab, while refresh() creates and deletes the
    // outline inside it. That keeps the outline's place above the plot field.
    m_outlineBox = new QWidget(body);
    auto* outlineColumn = new QVBoxLayout(m_outlineBox);
    outlineColumn->setContentsMargins(0, 0, 0, 8);
    outlineColumn->setSpacing(6);
    m_outlineLabel = plotSectionLabel(t.plotTabStructureLabel(), m_outlineBox);
    outlineColumn->addWidget(m_outlineLabel);
    list->addWidget(m_outlineBox);

    list->addWidget(plotSectionLabel(t.plotTabPlotLabel(), body));
    m_plotEditor = new GrowingTextField(m_plot, 5, body);
    m_plotEditor->setObjectName(QStringLiteral("plotField"));
    m_plotEditor->setPlaceholderText(t.plotTabPlotHint());
    list->addWidget(m_plotEditor);
    list->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    onBookChanged(&m_provider, this, BookChange::Details | BookChange::Scenes | BookChange::Texts | BookChange::References, &StoryPlotTab::refresh);
    if (m_cloud)
        connect(m_cloud, &CloudProvider::changed, this, &StoryPlotTab::refresh);
    // Has to come last: it uses the chip, the outline box, the buttons and the editor made above,
    // and sets their first state.
    refresh();
}

StoryPlotTab::~StoryPlotTab()
{
    // The outline writes a pending beat edit when it goes; the book's answer
    // must not reach this half-destroyed tab.
    disconnect(&m_provider, nullptr, this, nullptr);
    if (m_cloud)
        disconnect(m_cloud, nullptr, this, nullptr);
    // Deleted by hand rather than left to the base class, so that its last save runs while this
    // tab's members still exist and after the connections above are cut.
    delete m_outline;
    m_outline = nullptr;
    if (m_picker) {
        // Cut off first, so that a finished signal can no longer insert a template into the
        // closing tab.
        m_picker->disconnect(this);
        delete m_picker.data();
    }
    // The field must let go of the screen's document before it is deleted.
    m_plotEditor->setDocument(nullptr);
}

// Only one picker can be open at a time. It deletes itself on closing, which clears the QPointer
// and allows the next one.
void StoryPlotTab::pickStructure()
{
    if (!m_writable || m_picker)
        return;
    auto* picker = new StoryStructurePicker(m_prefs, this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    m_picker = picker;
    // The result code is ignored; what counts is whether the picker holds a chosen structure.
    // open() below returns at once, so the choice arrives here later.
    connect(picker, &QDialog::finished, this, [this, picker](int) {
        if (const auto& chosen = picker->chosen())
            insertStructure(*chosen);
    });
    picker->open();
}

void StoryPlotTab::insertStructure(const StoryStructure& structure)
{
    // Checked again although pickStructure() did so, because the book can become locked while the
    // picker is open.
    if (!m_writable)
        return;
    // The old outline's pending edit belongs to beats that are being replaced.
    if (m_outline)
        m_outline->discardPending();
    const QString plot = m_plot->toPlainText().trimmed();
    // The plot is trimmed first, so exactly one empty line separates the two parts: "Idea"
    // followed by line breaks, plus the template "Act 1", becomes "Idea", an empty line and "Act
    // 1". A blank plot is replaced by the template alone.
    const QString text = plot.isEmpty() ? structure.templateText
                                         : QString(plot + QStringLiteral("\n\n") + structure.templateText);
    // One edit step, so that undo in the plot field takes the whole insertion back.
    QTextCursor cursor(m_plot);
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    m_provider.details().setPlotStructure(PlotStructure{structure.name, structure.toBeats()});
    emit plotTabRequested();
}

void StoryPlotTab::removeStructure()
{
    if (!m_writable)
        return;
    // A save still waiting would write the outline's own copy of the structure and so bring the
    // removed one back.
    if (m_outline)
        m_outline->discardPending();
    m_provider.details().setPlotStructure(std::nullopt);
}

// The chip depends on the name and the outline on the beats, each by itself: a structure with
// beats but a blank name shows the outline without the chip. An existing outline is updated
// instead of rebuilt, because this also runs while the user is typing beats, and new cards would
// lose the cursor.
void StoryPlotTab::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    const std::optional<PlotStructure> structure = m_provider.details().plotStructure();
    const bool named = structure && !structure->name.trimmed().isEmpty();
    m_chip->setVisible(named);
    if (named)
        m_chipLabel->setText(t.storyAssistStructureChosen(structure->name));

    const bool hasBeats = structure && !structure->beats.isEmpty();
    if (hasBeats && !m_outline) {
        m_outline = new StoryStructureOutline(m_provider, m_timers, *structure, m_outlineBox);
        m_outlineBox->layout()->addWidget(m_outline);
    } else if (hasBeats) {
        m_outline->setStructure(*structure);
    } else if (m_outline) {
        // The structure is gone: nothing of it may be written back.
        m_outline->discardPending();
        // The discard has to come before this, since the outline's destructor writes whatever is
        // still pending.
        delete m_outline;
        m_outline = nullptr;
    }
    m_outlineBox->setVisible(hasBeats);
    // Worked out after the outline is settled, so that applyWritable() also reaches one that was
    // created just now.
    m_writable = storyAssistantWritable(m_provider, m_cloud);
    applyWritable();
}

void StoryPlotTab::applyWritable()
{
    m_plotEditor->setReadOnly(!m_writable);
    m_structureButton->setEnabled(m_writable);
    m_chipDelete->setEnabled(m_writable);
    // Making the outline read-only also drops its pending save.
    if (m_outline)
        m_outline->setEditable(m_writable);
}

#include "moc_story_plot_tab.cpp"
