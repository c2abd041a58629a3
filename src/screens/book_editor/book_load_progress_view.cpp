/*
 * Shows the loading of a book as a bar above five stage rows, each with a mark or spinner, an icon
 * and a label. The constructor builds the rows once; afterwards each progress report is stored and
 * applied to the existing widgets. The stage is turned into a row index, and a row's look follows
 * from whether it lies before, at or after that index. Rows whose look and text stay the same are
 * not touched.
 */
#include "screens/book_editor/book_load_progress_view.h"

#include "l10n/app_localizations.h"
#include "screens/book_editor/book_editor_title_bar.h"
#include "widgets/shared_icons.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// The order matches the row numbers in loadStageLabel and rowOf, and the constructor's loop runs
// over exactly these five; a new stage has to be added in all four places.
const char* const kLoadStageIcons[] = {"📖", "📄", "👥", "🔗", "🖼"};

QString loadStageLabel(const AppLocalizations& t, int row)
{
    switch (row) {
    case 0: return t.bookFrameStageProject();
    case 1: return t.bookFrameStageScenes();
    case 2: return t.bookFrameStageSubjects();
    case 3: return t.bookFrameStageLinks();
    default: return t.bookFrameStageImages();
    }
}

} // namespace

BookLoadProgressView::BookLoadProgressView(QWidget* parent)
    : QWidget(parent)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* column = new QWidget(this);
    column->setMaximumWidth(420);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(10);
    auto* header = new QHBoxLayout;
    auto* bookIcon = new EmojiLabel(QStringLiteral("📖"), column);
    bookIcon->setStyleSheet(QStringLiteral("color: %1; font-size: 20px;").arg(uicolor::primary(this).name()));
    header->addWidget(bookIcon);
    auto* title = new QLabel(t.bookFrameLoadingTitle(), column);
    QFont tf = title->font();
    tf.setWeight(QFont::DemiBold);
    tf = uifont::grown(tf, 2);
    title->setFont(tf);
    header->addWidget(title, 1);
    layout->addLayout(header);
    m_bar = new QProgressBar(column);
    m_bar->setObjectName(QStringLiteral("loadBar"));
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { border-radius: 3px; } QProgressBar::chunk { border-radius: 3px; }"));
    layout->addWidget(m_bar);
    for (int i = 0; i < 5; ++i) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        Row row{new EmojiLabel(column), new EmojiLabel(QString::fromUtf8(kLoadStageIcons[i]), column),
                new QLabel(loadStageLabel(t, i), column)};
        row.mark->setFixedSize(20, 20);
        row.mark->setAlignment(Qt::AlignCenter);
        // The spinner has the same 20 pixel size as the mark. Only one of the two is visible at a
        // time, so the icon and label keep their position when they swap.
        QWidget* spinner = createSpinnerArc(20, 2, column);
        spinner->hide();
        m_spinners.append(spinner);
        line->addWidget(row.mark);
        line->addWidget(spinner);
        line->addWidget(row.icon);
        line->addWidget(row.label, 1);
        layout->addLayout(line);
        m_rows.append(row);
    }
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(column, 4);
    centre->addStretch(1);
    outer->addLayout(centre);
    outer->addStretch(1);
    // Brings the rows and the bar into their starting state, with the first row current and the
    // bar busy. It has to come after the loop, since it works on the finished rows and spinners.
    apply();
}

int BookLoadProgressView::rowOf(const std::optional<BookLoadProgress>& progress)
{
    if (!progress)
        return 0;
    switch (progress->stage) {
    case BookLoadStage::project: return 0;
    case BookLoadStage::scenes: return 1;
    case BookLoadStage::subjects: return 2;
    case BookLoadStage::links: return 3;
    case BookLoadStage::images: return 4;
    // One past the last row: every row then lies before the current one and gets its tick, and no
    // spinner is left.
    case BookLoadStage::done: return 5;
    }
    return 0;
}

// An empty progress returns the view to the first row and the busy bar, but a scene count already
// received is kept.
void BookLoadProgressView::setProgress(const std::optional<BookLoadProgress>& progress)
{
    m_progress = progress;
    // The count stays on its row in every later stage.
    if (progress && progress->sceneCount)
        m_sceneCount = progress->sceneCount;
    apply();
}

QString BookLoadProgressView::rowLabel(int row) const
{
    // An index out of range yields an empty row with a null label, and so an empty string.
    return m_rows.value(row).label ? m_rows[row].label->text() : QString();
}

void BookLoadProgressView::apply()
{
    const AppLocalizations& t = uiTexts(this);
    m_current = rowOf(m_progress);
    // The bar would paint itself at once on every report; it is painted with
    // the rest of the page instead.
    m_bar->setUpdatesEnabled(false);
    if (m_progress) {
        m_bar->setRange(0, 1000);
        // The fraction is scaled to thousandths, so 0.425 sets the bar to 425.
        m_bar->setValue(static_cast<int>(m_progress->fraction * 1000));
    } else {
        // A range from 0 to 0 makes Qt show a busy indicator without a definite value.
        m_bar->setRange(0, 0);
    }
    m_bar->setUpdatesEnabled(true);
    const QColor muted = uicolor::withAlpha(uicolor::muted(this), 0.45);
    for (int i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        QString label = loadStageLabel(t, i);
        if (i == 1 && m_sceneCount)
            label += t.bookFrameStageSceneCount(*m_sceneCount);
        const bool done = i < m_current;
        const bool current = i == m_current;
        // A row whose text and state stay is left as it is: each report
        // touches only the rows it moves on.
        const int state = done ? 1 : current ? 2 : 3;
        // When the stage moves from scenes to links, the current row goes from 1 to 3: rows 1 and
        // 2 become done and row 3 current, while rows 0 and 4 are skipped. A newly known scene
        // count changes the text of row 1 and so gets past this test even when its state stays.
        if (row.shownState == state && row.label->text() == label)
            continue;
        row.shownState = state;
        row.label->setText(label);
        row.mark->setVisible(!current);
        m_spinners[i]->setVisible(current);
        row.mark->setText(done ? QStringLiteral("✔") : QStringLiteral("○"));
        // Each report sets only what changed: a new sheet measures the row's glyphs again.
        setStyleSheetIfChanged(row.mark, done ? QStringLiteral("color: white; background: #43A047; border-radius: 10px;")
                                              : QString());
        QFont f = row.label->font();
        f.setWeight(current ? QFont::DemiBold : QFont::Normal);
        row.label->setFont(f);
        // Only rows still to come are dimmed. The colour name includes the alpha value, as the
        // plain form would drop the transparency; an empty sheet gives reached rows their normal
        // colour back.
        const QString colour = i > m_current ? QStringLiteral("color: %1;").arg(muted.name(QColor::HexArgb)) : QString();
        setStyleSheetIfChanged(row.label, colour);
        setStyleSheetIfChanged(row.icon, colour);
    }
}

#include "moc_book_load_progress_view.cpp"
