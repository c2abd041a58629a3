/*
 * Lets the author pick a story structure template in a modal dialog and read up on each template
 * in a second dialog opened from it. The picker fills its list from the StoryStructure catalogue
 * through the young-readers switch, whose state is kept in LayoutPrefs, and rebuilds the rows each
 * time the switch changes. A click on a row and acceptance of the information dialog both end in
 * choose(), which stores the template and accepts the picker. Closing the information dialog
 * without accepting it leaves the picker open with nothing chosen.
 */
#include "screens/story_assistant/story_structure_picker.h"

#include "l10n/app_localizations.h"
#include "screens/story_assistant/story_plot_tab.h"
#include "services/settings/layout_prefs.h"
#include "theme/material_icons.h"
#include "widgets/modal_screen.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString structureIconName(const StoryStructure& s)
{
    return s.youngReaders ? QStringLiteral("child_care") : QStringLiteral("account_tree");
}

// The label is fixed to the same size as the pixmap, so the layouts around it can neither stretch
// nor squeeze the icon.
QLabel* iconLabel(const QString& name, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(materialicons::pixmap(name, color, size));
    label->setFixedSize(size, size);
    return label;
}

/// One template of the picker: icon, name and summary; a click chooses it.
class StructureRow final : public QPushButton {
public:
    // The whole row is one button without text of its own; a layout inside it carries the icon,
    // the two labels and the info button. The info button is a real child button, so pressing it
    // emits its own clicked signal and not the row's.
    StructureRow(const StoryStructure& s, const QColor& iconColor, QWidget* parent) : QPushButton(parent)
    {
        setObjectName(QStringLiteral("structureRow"));
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 4, 6);
        row->setSpacing(12);
        row->addWidget(iconLabel(structureIconName(s), iconColor, 22, this), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* name = new QLabel(s.name, this);
        name->setObjectName(QStringLiteral("structureName"));
        QFont f = name->font();
        f.setWeight(QFont::DemiBold);
        name->setFont(f);
        auto* summary = new QLabel(s.summary, this);
        summary->setObjectName(QStringLiteral("structureSummary"));
        summary->setWordWrap(true);
        QFont small = summary->font();
        small = uifont::scaled(small, 0.9);
        summary->setFont(small);
        // The labels lie on top of the button. Letting mouse events pass through them keeps a
        // click on the name or summary a click on the row.
        for (QLabel* l : {name, summary})
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(name);
        texts->addWidget(summary);
        row->addLayout(texts, 1);
        m_info = new QToolButton(this);
        m_info->setObjectName(QStringLiteral("structureInfo"));
        m_info->setAutoRaise(true);
        m_info->setIcon(materialicons::icon(QStringLiteral("info_outline"), iconColor, 20));
        // Without an icon the button would be blank, so a plain letter stands in for it.
        if (m_info->icon().isNull())
            m_info->setText(QStringLiteral("i"));
        row->addWidget(m_info, 0, Qt::AlignVCenter);
    }

    // QPushButton works out its size from its own text and icon, both empty here, and ignores the
    // layout inside it. These four overrides hand the questions to the layout, so a row grows
    // taller when its summary wraps in a narrow list; without them the texts would be cut off.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return layout()->heightForWidth(w); }

    QToolButton* info() const { return m_info; }

private:
    QToolButton* m_info;
};

} // namespace

StoryStructurePicker::StoryStructurePicker(LayoutPrefs& prefs, QWidget* parent) : QDialog(parent), m_prefs(prefs)
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("structurePicker"));
    setWindowTitle(t.plotTabPickerTitle());
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);

    auto* title = new QLabel(t.plotTabPickerTitle(), this);
    QFont tf = title->font();
    tf = uifont::scaled(tf, 1.25);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    column->addWidget(title);

    const QColor primary = storyAssistantScheme(this).primary;
    auto* switchRow = new QHBoxLayout;
    switchRow->addWidget(iconLabel(QStringLiteral("child_care"), primary, 20, this));
    m_youngOnly = new QCheckBox(t.plotTabPickerYoungOnly(), this);
    m_youngOnly->setObjectName(QStringLiteral("youngOnlySwitch"));
    // The stored state is set before toggled is connected below, so opening the dialog neither
    // writes the preference back nor builds the list twice. That is also why the constructor has
    // to call rebuildList() itself.
    m_youngOnly->setChecked(m_prefs.flag(QString::fromLatin1(kStructuresYoungOnlyKey), true));
    switchRow->addWidget(m_youngOnly, 1);
    column->addLayout(switchRow);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("structureList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* listBox = new QWidget(scroll);
    m_list = new QVBoxLayout(listBox);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(2);
    // This stretch stays the last item of the list. It takes up the spare height, so a few rows
    // sit at the top instead of spreading out.
    m_list->addStretch(1);
    scroll->setWidget(listBox);
    column->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(t.sharedCancel(), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Must be set before the first rebuildList(), which uses it to put the button behind the rows
    // in the tab order.
    m_cancel = cancel;
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);

    connect(m_youngOnly, &QCheckBox::toggled, this, [this](bool on) {
        m_prefs.setFlag(QString::fromLatin1(kStructuresYoungOnlyKey), on);
        rebuildList();
    });
    rebuildList();
    applyDialogWidth(this, kWidth, parent ? parent->window() : nullptr);
    // Changes only the height; the width is the one applyDialogWidth() has just set.
    resize(width(), 620);
}

// The filter reads the switch itself, not the preference. Row numbers therefore depend on it: with
// templates A (young), B and C (young), index 1 is C while the switch is on and B while it is off.
QList<StoryStructure> StoryStructurePicker::listed() const
{
    QList<StoryStructure> out;
    for (const StoryStructure& s : StoryStructure::all())
        if (!m_youngOnly->isChecked() || s.youngReaders)
            out << s;
    return out;
}

// An index outside the list gives a null pointer, as it does in infoButton().
QAbstractButton* StoryStructurePicker::row(int index) const { return m_rows.value(index); }

QAbstractButton* StoryStructurePicker::infoButton(int index) const { return m_infos.value(index); }

void StoryStructurePicker::choose(const StoryStructure& structure)
{
    // Stored before accept(), because accept() emits its signals at once and a receiver may read
    // chosen() from there.
    m_chosen = structure;
    accept();
}

// The information dialog is a child of the picker and deletes itself when closed. open() returns
// immediately, so the choice arrives later through the accepted signal, and infoShown is emitted
// while the dialog is already up.
void StoryStructurePicker::showInfo(const StoryStructure& structure)
{
    auto* info = new StoryStructureInfoDialog(structure, this);
    info->setAttribute(Qt::WA_DeleteOnClose);
    // The template is captured by value, since the reference passed in need not live until the
    // dialog is answered.
    connect(info, &QDialog::accepted, this, [this, structure] { choose(structure); });
    info->open();
    emit infoShown(info);
}

// Replaces all rows by those listed() gives now. m_rows and m_infos are emptied and filled
// together, so that one index means the same template in both.
void StoryStructurePicker::rebuildList()
{
    for (QAbstractButton* row : m_rows) {
        m_list->removeWidget(row);
        // deleteLater() frees the row only when control is back in the event loop. Until then a
        // row taken out of the layout would still be painted at its old place, so it is hidden
        // first.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    // The info buttons are children of their rows and go with them; only the pointers need
    // clearing.
    m_infos.clear();
    const QColor primary = storyAssistantScheme(this).primary;
    int position = 0;
    for (const StoryStructure& s : listed()) {
        auto* row = new StructureRow(s, primary, m_list->parentWidget());
        row->info()->setToolTip(uiTexts(this).plotTabPickerInfo());
        // Both handlers copy the template, because the list returned by listed() is gone once the
        // loop ends.
        connect(row, &QPushButton::clicked, this, [this, s] { choose(s); });
        connect(row->info(), &QToolButton::clicked, this, [this, s] { showInfo(s); });
        // Counting up from 0 keeps catalogue order and puts each row ahead of the closing stretch.
        m_list->insertWidget(position++, row);
        m_rows << row;
        m_infos << row->info();
    }
    // The rows are made after the button: Tab reaches them first.
    if (m_cancel)
        tabAfter(this, {m_cancel});
}

StoryStructureInfoDialog::StoryStructureInfoDialog(const StoryStructure& structure, QWidget* parent)
    : QDialog(parent)
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("structureInfo"));
    setWindowTitle(structure.name);
    setModal(true);
    const ColorScheme scheme = storyAssistantScheme(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);

    auto* head = new QHBoxLayout;
    head->addWidget(iconLabel(structureIconName(structure), scheme.primary, 24, this));
    auto* title = new QLabel(structure.name, this);
    title->setObjectName(QStringLiteral("infoTitle"));
    QFont tf = title->font();
    tf = uifont::scaled(tf, 1.2);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    head->addWidget(title, 1);
    column->addLayout(head);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(0, 0, 4, 0);
    content->setSpacing(10);
    if (structure.youngReaders) {
        auto* young = new QHBoxLayout;
        young->addWidget(iconLabel(QStringLiteral("child_care"), scheme.primary, 18, body));
        auto* label = new QLabel(t.plotTabInfoYoung(), body);
        label->setObjectName(QStringLiteral("infoYoung"));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, scheme.primary);
        label->setPalette(pal);
        young->addWidget(label, 1);
        content->addLayout(young);
    }
    auto* explanation = new QLabel(structure.explanation, body);
    explanation->setObjectName(QStringLiteral("infoExplanation"));
    explanation->setWordWrap(true);
    explanation->setTextInteractionFlags(Qt::TextSelectableByMouse);
    content->addWidget(explanation);

    auto* box = new QLabel(structure.templateText, body);
    box->setObjectName(QStringLiteral("infoTemplate"));
    // Plain text shows the template exactly as written; with the label's automatic detection, text
    // that looks like markup would be rendered as rich text.
    box->setTextFormat(Qt::PlainText);
    box->setWordWrap(true);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont small = box->font();
    small = uifont::scaled(small, 0.85);
    box->setFont(small);
    QColor tint = scheme.primary;
    tint.setAlphaF(0.08);
    // The colour is written with its alpha first. An alpha of 0.08 is about 20 of 255, hex 14, so
    // a primary colour of #336699 becomes #14336699, a faint tint that lets the background
    // through.
    box->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; padding: 10px; }")
                           .arg(tint.name(QColor::HexArgb)));
    content->addWidget(box);
    content->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // The roles decide the outcome: the close button ends in reject(), the use button in accept(),
    // which showInfo() turns into the choice. The use button is the default, so Enter takes the
    // template.
    auto* buttons = new QDialogButtonBox(this);
    auto* close = buttons->addButton(t.plotTabInfoClose(), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeButton"));
    auto* use = buttons->addButton(t.plotTabInfoUse(), QDialogButtonBox::AcceptRole);
    use->setObjectName(QStringLiteral("useButton"));
    use->setIcon(materialicons::icon(QStringLiteral("check"), scheme.onPrimary, 18));
    use->setDefault(true);
    m_close = close;
    m_use = use;
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    column->addWidget(buttons);
    applyDialogWidth(this, kWidth, parent ? parent->window() : nullptr);
    resize(width(), 560);
}

#include "moc_story_structure_picker.cpp"
