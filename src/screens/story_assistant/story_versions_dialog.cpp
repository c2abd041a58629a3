/*
 * Shows the saved versions of a story as a scrolling column of cards, or a single line of text
 * when there are none. The dialog works on its own copy of the versions and builds the cards once,
 * in the constructor. The buttons on a card only emit a signal carrying that card's version; the
 * dialog then neither closes nor removes the card, so whoever receives the signal has to act on
 * it.
 */
#include "screens/story_assistant/story_versions_dialog.h"

#include "l10n/app_localizations.h"
#include "screens/story_assistant/story_assistant_rules.h"
#include "theme/material_icons.h"
#include "widgets/modal_screen.h"
#include "widgets/widget_texts.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// Two lines of `text` at most, the rest cut with an ellipsis.
class TwoLinePreview final : public QLabel {
public:
    TwoLinePreview(QString text, QWidget* parent) : QLabel(parent), m_full(std::move(text))
    {
        setObjectName(QStringLiteral("storyVersionPreview"));
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setToolTip(m_full);
        const int lineHeight = fontMetrics().lineSpacing();
        // The height is fixed at two text lines plus 2 pixels, for example 36 with a line spacing
        // of 17. New text set during a resize therefore cannot change the label's height.
        setFixedHeight(lineHeight * 2 + 2);
        setText(m_full);
    }
    QString fullText() const { return m_full; }

protected:
    // Splits the text afresh for the new width. It starts from m_full each time and not from the
    // text on show, so words cut off in a narrow dialog come back when it is widened.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        const QFontMetrics fm = fontMetrics();
        // The lower bound leaves a usable width for measuring while the label is still tiny or has
        // no width yet.
        const int w = std::max(40, width());
        // The first line as far as it fits at a word, the second elided.
        QString rest = m_full;
        QString first;
        int cut = int(rest.size());
        // Steps back one space at a time until the first line fits. If 8 characters fit, "The fox
        // ran home" is cut at 16, then 11, then 7, giving "The fox" and leaving "ran home" for the
        // second line. Where no space is left to step back to, one character is dropped per round,
        // so a very long word is split. The cut shrinks each round, which ends the loop.
        while (cut > 0 && fm.horizontalAdvance(rest.left(cut)) > w) {
            const int space = int(rest.lastIndexOf(QLatin1Char(' '), cut - 1));
            cut = space > 0 ? space : cut - 1;
        }
        first = rest.left(cut);
        rest = rest.mid(cut).trimmed();
        setText(rest.isEmpty() ? first : first + QLatin1Char('\n') + fm.elidedText(rest, Qt::ElideRight, w));
    }

private:
    QString m_full;
};

} // namespace

StoryVersionsDialog::StoryVersionsDialog(std::vector<StoryVersion> versions, bool canRestore, QWidget* parent)
    : QDialog(parent), m_versions(std::move(versions))
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setObjectName(QStringLiteral("storyVersionsDialog"));
    setWindowTitle(t.storyAssistantHistoryTooltip());
    auto* column = new QVBoxLayout(this);
    column->addWidget(dialogHeading(t.storyAssistantHistoryTooltip(), this));
    // The vector has been moved into m_versions, so from here on only the member may be read.
    if (m_versions.empty()) {
        auto* none = new QLabel(t.storyAssistantNoVersions(), this);
        none->setObjectName(QStringLiteral("storyVersionsEmpty"));
        none->setWordWrap(true);
        column->addWidget(none);
    } else {
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* list = new QWidget(scroll);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        // Cards follow the order of the vector; nothing is sorted here, so the caller decides what
        // stands on top.
        for (const StoryVersion& v : m_versions)
            rows->addWidget(tile(v, canRestore, list));
        rows->addStretch(1);
        scroll->setWidget(list);
        scroll->setMinimumHeight(320);
        column->addWidget(scroll, 1);
    }
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(t.storyAssistantClose(), QDialogButtonBox::RejectRole);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(buttons);
    applyDialogWidth(this, 480, parent ? parent->window() : this);
}

// Builds one card, owned by `parent`. Both button handlers hold their own copy of the version, so
// what they emit depends neither on the reference passed in nor on m_versions.
QWidget* StoryVersionsDialog::tile(const StoryVersion& version, bool canRestore, QWidget* parent)
{
    const AppLocalizations& t = uiTexts(this);
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("storyVersionTile"));
    card->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(card);
    auto* head = new QHBoxLayout;
    auto* clock = new QLabel(card);
    clock->setPixmap(materialicons::pixmap(QStringLiteral("history"), uicolor::muted(this), 16));
    head->addWidget(clock);
    auto* when = new QLabel(storyassist::versionTimeLabel(version.createdAt.toQDateTime()), card);
    when->setObjectName(QStringLiteral("storyVersionTime"));
    QFont bold = when->font();
    bold.setWeight(QFont::DemiBold);
    when->setFont(bold);
    head->addWidget(when);
    auto* words = new QLabel(uiTexts(this).sceneEditorWordCountOther(storyassist::wordCount(version.content)), card);
    words->setObjectName(QStringLiteral("storyVersionWords"));
    head->addWidget(words);
    head->addStretch(1);
    column->addLayout(head);
    // A version with only white space gets no preview, but keeps its time, word count and buttons.
    if (!version.content.trimmed().isEmpty())
        column->addWidget(new TwoLinePreview(storyassist::versionPreview(version.content), card));
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* restore = new QPushButton(materialicons::icon(QStringLiteral("restore"), uicolor::primary(this)),
                                    t.storyAssistantRestore(), card);
    restore->setObjectName(QStringLiteral("storyVersionRestore"));
    restore->setFlat(true);
    // Only restoring is barred; the delete button below stays usable even when `canRestore` is
    // false.
    restore->setEnabled(canRestore);
    connect(restore, &QPushButton::clicked, this, [this, version] { emit restoreRequested(version); });
    actions->addWidget(restore);
    auto* remove = new QToolButton(card);
    remove->setObjectName(QStringLiteral("storyVersionDelete"));
    remove->setAutoRaise(true);
    remove->setIcon(materialicons::icon(QStringLiteral("delete"), uicolor::error(this), 18));
    remove->setToolTip(t.storyAssistantDelete());
    // The button shows only an icon, so a screen reader needs the name spelled out.
    remove->setAccessibleName(t.storyAssistantDelete());
    connect(remove, &QToolButton::clicked, this, [this, version] { emit deleteRequested(version); });
    actions->addWidget(remove);
    column->addLayout(actions);
    return card;
}

#include "moc_story_versions_dialog.cpp"
