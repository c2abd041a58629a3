/*
 * Shows a running restyle to the user: a modal progress dialog, a pager for the pictures finished
 * so far, and a grid of them by group. The dialog holds no run state of its own; on a book change
 * its refresh reads the batch counters, labels and picture lists from the book's controllers and
 * hands the pictures to the pager. The pager keeps a copy of the lists plus an optional selected
 * index, and opens the grid from that copy. A run starts with openRestyleProgress and ends with
 * closeRestyleProgress, which also takes down a grid opened from the dialog. The book is held by
 * reference and has to outlive the dialog.
 */
#include "screens/image_sets/restyle_progress.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_tray_controller.h"

#include "l10n/app_localizations.h"
#include "widgets/fade_in_image.h"
#include "widgets/hover_image_preview.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QLabel* restyleSmallLabel(const QString& text, QWidget* parent)
{
    // Wrapping lets long notes grow downwards, as the progress dialog is at most 380 wide.
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f = uifont::scaled(f, 0.9);
    label->setFont(f);
    return label;
}

/// The fitted size of a picture inside `box`; none when it cannot be read.
std::optional<QSize> restyleFittedSize(const QString& file, QSize box)
{
    // The reader takes the size without decoding the pixels. Scaling keeps the aspect ratio and
    // also enlarges small pictures: 1000 × 1500 in a 200 × 160 box becomes 106 × 160, since the
    // height is the tighter limit.
    QImageReader reader(file);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return size.scaled(box, Qt::KeepAspectRatio);
}

} // namespace

// Thumbnail ----------------------------------------------------------------------------

RestyleThumb::RestyleThumb(const QString& file, QWidget* parent)
    : QWidget(parent)
    , m_file(file)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The result serves twice: it sizes the frame, and its absence keeps the unreadable file from
    // being handed to the image and the hover preview, which leaves an empty 160 × 120 frame.
    const std::optional<QSize> fitted = restyleFittedSize(file, QSize(200, 160));
    auto* image = new FadeInImageFile;
    image->setFit(ImageFit::contain);
    image->setDecodeWidth(400);
    image->setFixedSize(fitted.value_or(QSize(160, 120)));
    if (fitted)
        image->setImage(file, 0);
    image->setStyleSheet(QStringLiteral("border: 1px solid rgba(128,128,128,0.5); border-radius: 10px;"));
    auto* hover = new HoverImagePreview(image, 800, this);
    if (fitted)
        hover->setFile(file, 0);
    layout->addWidget(hover, 0, Qt::AlignCenter);
}

// Pager ---------------------------------------------------------------------------------------

RestylePreviewPager::RestylePreviewPager(QWidget* parent)
    : QWidget(parent)
{
    const AppLocalizations& t = uiTexts(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("pagerHeader"));
    head->addWidget(m_header, 1);
    m_more = new QToolButton(this);
    m_more->setText(QStringLiteral("⋯"));
    m_more->setToolTip(t.restylePagerMore());
    m_more->setAutoRaise(true);
    connect(m_more, &QToolButton::clicked, this, [this] {
        // The menu is built anew on each click, so its entry carries the current picture count.
        // popup() returns at once, which is why the menu has to delete itself later instead of
        // living on the stack.
        auto* menu = new QMenu(this);
        QAction* grid = menu->addAction(uiTexts(this).restylePagerGridEntry(count()));
        connect(grid, &QAction::triggered, this, [this] { openGrid(); });
        // Hidden before its entry triggers; deleted a turn later.
        connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
        menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
    });
    head->addWidget(m_more);
    layout->addLayout(head);
    auto* row = new QHBoxLayout;
    m_back = new QToolButton(this);
    m_back->setArrowType(Qt::LeftArrow);
    m_back->setToolTip(t.restylePagerBack());
    m_forward = new QToolButton(this);
    m_forward->setArrowType(Qt::RightArrow);
    // The slot holds at most one thumbnail. Its layout must exist before the first refresh(),
    // which takes items out of it and adds to it.
    m_thumbSlot = new QWidget(this);
    m_thumbSlot->setLayout(new QVBoxLayout);
    m_thumbSlot->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_back);
    row->addWidget(m_thumbSlot, 1);
    row->addWidget(m_forward);
    layout->addLayout(row);
    connect(m_back, &QToolButton::clicked, this, &RestylePreviewPager::stepBack);
    connect(m_forward, &QToolButton::clicked, this, &RestylePreviewPager::stepForward);
    refresh();
}

// A selected index survives new lists: pictures appended during the run leave the one being viewed
// in place, while without a selection the pager moves on to the newest.
void RestylePreviewPager::setImages(const QStringList& files,
                                    const std::vector<BookTrayController::ImageGroup>& groups)
{
    m_files = files;
    m_groups = groups;
    refresh();
}

int RestylePreviewPager::currentIndex() const
{
    // Needed before the clamp, whose upper bound would be -1 for an empty list, below the lower
    // bound, and that is undefined for std::clamp.
    if (m_files.isEmpty())
        return 0;
    // No selection means the last picture, so 5 files give index 4. The clamp covers a list that
    // became shorter than the selection: index 7 with 3 files gives 2.
    return std::clamp(m_selected.value_or(count() - 1), 0, count() - 1);
}

QString RestylePreviewPager::headerText() const
{
    const AppLocalizations& t = uiTexts(this);
    if (!m_selected)
        return t.restylePagerLatest();
    return t.restylePagerPosition(currentIndex() + 1, count());
}

// Leaves the follow-the-newest state by fixing an index: with 5 files and no selection, the first
// step back selects index 3. At index 0 nothing changes.
void RestylePreviewPager::stepBack()
{
    const int current = currentIndex();
    if (current < 1)
        return;
    m_selected = current - 1;
    refresh();
}

void RestylePreviewPager::stepForward()
{
    const int current = currentIndex();
    if (current >= count() - 1)
        return;
    // Arriving at the last picture clears the selection instead of storing its index, so the pager
    // follows new pictures again. With 5 files, a step from 2 selects 3, and a step from 3 resets.
    if (current + 1 < count() - 1)
        m_selected = current + 1;
    else
        m_selected.reset();
    refresh();
}

QDialog* RestylePreviewPager::openGrid()
{
    // The pager is the grid's parent, which is how closeRestyleProgress() finds the grid among the
    // progress dialog's descendants.
    return showRestyledImageGrid(this, m_groups, uiTexts(this).restyleGridAllTitle());
}

void RestylePreviewPager::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    m_header->setText(headerText());
    const int current = currentIndex();
    m_back->setEnabled(count() > 0 && current >= 1);
    m_forward->setEnabled(count() > 0 && current < count() - 1);
    m_forward->setToolTip(m_selected ? t.restylePagerNextNewest() : t.restylePagerNext());
    const QString file = m_files.isEmpty() ? QString() : m_files.at(current);
    // Refreshes come with each reported book change, so an unchanged path keeps its thumbnail
    // rather than reading the picture again and restarting its display. For an empty pager both
    // strings are empty and the slot stays untouched.
    if (file == m_shownFile)
        return;
    m_shownFile = file;
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here, before the new thumbnail is added.
    while (QLayoutItem* item = m_thumbSlot->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!file.isEmpty())
        m_thumbSlot->layout()->addWidget(new RestyleThumb(file, m_thumbSlot));
}

// Progress dialog -------------------------------------------------------------------------------

RestyleProgressDialog::RestyleProgressDialog(BookEditorProvider& book, QWidget* parent)
    : QDialog(parent)
    , m_book(book)
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("restyleProgress"));
    setWindowTitle(t.restyleRunTitle());
    setMaximumWidth(380);
    auto* layout = new QVBoxLayout(this);
    m_bar = new QProgressBar(this);
    m_bar->setFixedSize(260, 8);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar, 0, Qt::AlignHCenter);
    m_heading = new QLabel(this);
    m_heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_heading);
    m_style = new QLabel(this);
    m_style->setAlignment(Qt::AlignCenter);
    QFont bold = m_style->font();
    bold.setWeight(QFont::DemiBold);
    m_style->setFont(bold);
    layout->addWidget(m_style);
    m_currentRow = new QWidget(this);
    auto* currentLayout = new QHBoxLayout(m_currentRow);
    currentLayout->setContentsMargins(0, 0, 0, 0);
    currentLayout->addStretch();
    currentLayout->addWidget(createSpinnerArc(14, 2, m_currentRow));
    m_current = new QLabel(m_currentRow);
    m_current->setFont(bold);
    m_current->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::primary(this).name()));
    currentLayout->addWidget(m_current);
    currentLayout->addStretch();
    layout->addWidget(m_currentRow);
    m_stage = restyleSmallLabel(QString(), this);
    layout->addWidget(m_stage);
    m_quality = restyleSmallLabel(QString(), this);
    layout->addWidget(m_quality);
    layout->addWidget(restyleSmallLabel(t.restyleRunOrder(), this));
    m_pager = new RestylePreviewPager(this);
    layout->addWidget(m_pager);
    m_cancel = new QPushButton(style()->standardIcon(QStyle::SP_BrowserStop), t.sharedCancel(), this);
    // Buttons in a dialog are auto-default; without this, pressing Enter could cancel the run.
    m_cancel->setAutoDefault(false);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    m_cancelling = new QWidget(this);
    auto* cancellingLayout = new QVBoxLayout(m_cancelling);
    auto* cancellingHead = new QHBoxLayout;
    cancellingHead->addStretch();
    cancellingHead->addWidget(createSpinnerArc(14, 2, m_cancelling));
    cancellingHead->addWidget(new QLabel(t.restyleRunCancelling(), m_cancelling));
    cancellingHead->addStretch();
    cancellingLayout->addLayout(cancellingHead);
    cancellingLayout->addWidget(restyleSmallLabel(t.restyleRunCancellingNote(), m_cancelling));
    layout->addWidget(m_cancelling);
    // A click asks the batch to stop and leaves the dialog open. refresh() swaps the button for
    // the cancelling note once the request shows in the book's state.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_book.imageJobs().cancelBatch(); });
    // Subscribes to the three kinds of change that refresh() draws on. The direct call after it
    // fills the labels at once instead of waiting for the first change.
    onBookChanged(&m_book, this, BookChange::Jobs | BookChange::ImageSets | BookChange::Pictures, &RestyleProgressDialog::refresh);
    refresh();
}

void RestyleProgressDialog::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    const int total = m_book.imageJobs().batchTotal();
    const int done = m_book.imageJobs().batchDone();
    if (total >= 1) {
        m_bar->setRange(0, total);
        // QProgressBar ignores values beyond its range, so a done count above the total is capped
        // to show a full bar.
        m_bar->setValue(std::min(done, total));
    } else {
        // A range of 0 to 0 turns the bar into a busy indicator while the total is not known.
        m_bar->setRange(0, 0);
    }
    m_heading->setText(t.restyleRunHeading(done, total));
    const QString styleLabel = m_book.sets().restyleStyleLabel();
    m_style->setVisible(!styleLabel.isEmpty());
    m_style->setText(t.restyleRunStyle(styleLabel));
    const QString current = m_book.sets().restyleStatus();
    m_currentRow->setVisible(!current.isEmpty());
    m_current->setText(t.restyleRunCurrent(current));
    const QString stage = m_book.sets().restyleStage();
    // The stage belongs to the current picture, so it stays hidden when no picture is named, even
    // if a stage text is set.
    m_stage->setVisible(!current.isEmpty() && !stage.isEmpty());
    m_stage->setText(stage);
    const QString quality = m_book.tray().restyleQualityLabel();
    m_quality->setVisible(!quality.isEmpty());
    m_quality->setText(t.restyleRunQuality(quality));
    const QStringList images = m_book.tray().restyledImages();
    m_pager->setVisible(!images.isEmpty());
    m_pager->setImages(images, m_book.tray().restyledImageGroups());
    // A cancel request counts just while a batch has a total; otherwise the cancel button is
    // shown.
    const bool cancelling = m_book.imageJobs().isBatchCancelRequested() && total > 0;
    m_cancel->setVisible(!cancelling);
    m_cancelling->setVisible(cancelling);
}

// Grid ---------------------------------------------------------------------------------------------

QDialog* showRestyledImageGrid(QWidget* parent, const std::vector<BookTrayController::ImageGroup>& groups,
                               const QString& title)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("restyledImageGrid"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    // The grid takes 85% of the window within fixed limits; without a parent, 1000 × 800 is
    // assumed, giving 850 × 680. A window 1280 wide would give 1088 and is held to 920.
    const QSize window = parent && parent->window() ? parent->window()->size() : QSize(1000, 800);
    const int maxWidth = std::clamp(static_cast<int>(0.85 * window.width()), 320, 920);
    dialog->setMaximumSize(maxWidth, std::max(200, static_cast<int>(0.85 * window.height())));
    dialog->resize(maxWidth, std::max(200, static_cast<int>(0.85 * window.height())));
    auto* layout = new QVBoxLayout(dialog);
    int total = 0;
    for (const auto& group : groups)
        total += static_cast<int>(group.files.size());
    auto* head = new QHBoxLayout;
    auto* heading = new QLabel(t.restyleGridTitle(title, total), dialog);
    heading->setObjectName(QStringLiteral("gridTitle"));
    QFont hf = heading->font();
    hf.setBold(true);
    heading->setFont(hf);
    head->addWidget(heading, 1);
    auto* close = new QToolButton(dialog);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(t.imgErrClose());
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::close);
    head->addWidget(close);
    layout->addLayout(head);
    if (groups.empty()) {
        auto* empty = new QLabel(t.restyleGridEmpty(), dialog);
        empty->setObjectName(QStringLiteral("gridEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        layout->addWidget(empty, 1);
    } else {
        auto* scroll = new QScrollArea(dialog);
        scroll->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        // Each tile takes 170 plus a gap of 10, and the last one in a row needs no gap, hence the
        // added 10; 40 is kept free of tiles. A width of 920 gives 890 / 180 = 4 columns, and 320
        // gives 1. The count is fixed when the grid opens.
        const int perRow = std::max(1, (maxWidth - 40 + 10) / 180);
        for (const auto& group : groups) {
            auto* groupHead = new QLabel(t.restyleGridGroup(group.group, static_cast<int>(group.files.size())),
                                         content);
            QFont gf = groupHead->font();
            gf.setWeight(QFont::DemiBold);
            groupHead->setFont(gf);
            column->addWidget(groupHead);
            auto* grid = new QGridLayout;
            grid->setSpacing(10);
            for (int i = 0; i < group.files.size(); ++i) {
                auto* tile = new RestyleThumb(group.files.at(i), content);
                tile->setMaximumWidth(170);
                // Fills row by row: with 4 columns, index 5 lands in row 1, column 1. Each group
                // has its own grid layout, so a new group starts on a new row.
                grid->addWidget(tile, i / perRow, i % perRow);
            }
            column->addLayout(grid);
        }
        column->addStretch();
        // The scroll area takes ownership of the content, which was created without a parent.
        scroll->setWidget(content);
        layout->addWidget(scroll, 1);
    }
    // Window-modal and shown without waiting, so a run continues behind the grid. The tiles are
    // built once from the groups passed in; pictures made later appear after reopening. The
    // returned pointer is invalid once the dialog has closed and deleted itself.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    return dialog;
}

// Returns a guarded pointer because the dialog is a child of the context and may be destroyed with
// it before the run ends; the pointer then reads as null.
QPointer<RestyleProgressDialog> openRestyleProgress(QWidget* context, BookEditorProvider& book)
{
    auto* dialog = new RestyleProgressDialog(book, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    return dialog;
}

void closeRestyleProgress(const QPointer<RestyleProgressDialog>& dialog)
{
    // Already gone, for example with its parent widget: nothing is left to close.
    if (!dialog)
        return;
    // What was opened from the dialog (its grid) goes with it.
    for (QDialog* child : dialog->findChildren<QDialog*>())
        child->hide();
    // close() would go through reject(), which this dialog overrides to do nothing, and the dialog
    // would stay open. It is therefore hidden directly, and deleted from the event loop together
    // with its child dialogs.
    dialog->hide();
    dialog->deleteLater();
}

#include "moc_restyle_progress.cpp"
