/*
 * Draws the title bar's chips for book status, text status and image set, and runs the publish
 * step. The chips do not listen to the book: their owner calls refresh(), which reads the book
 * again and rewrites text and colours, while the menu behind a chip is built anew on each click. A
 * picked text status or image set goes straight to the book, but a picked book status is only
 * signalled, because publishing needs a question first. PublishDialog asks that question, and
 * applyPublishChoice() turns its answer into a chain of writes in which the order matters.
 */
#include "screens/book_editor/book_editor_title_bar.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_details_update.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_tray_controller.h"
#include "utils/date_time.h"
#include "widgets/widget_texts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

// Looks the name up in a table built once, on the first call. A name that is not in the table
// gives a plain bullet, so a new status icon without an entry still shows something.
QString bookFrameGlyph(const QString& iconName)
{
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("edit_note"), QStringLiteral("📝")},
        {QStringLiteral("construction"), QStringLiteral("🛠")},
        {QStringLiteral("rate_review"), QStringLiteral("🔎")},
        {QStringLiteral("check_circle"), QStringLiteral("✅")},
        {QStringLiteral("public"), QStringLiteral("🌍")},
        {QStringLiteral("lightbulb"), QStringLiteral("💡")},
        {QStringLiteral("travel_explore"), QStringLiteral("🧭")},
        {QStringLiteral("format_list_bulleted"), QStringLiteral("📋")},
        {QStringLiteral("timeline"), QStringLiteral("📈")},
        {QStringLiteral("account_tree"), QStringLiteral("🌳")},
        {QStringLiteral("auto_fix_high"), QStringLiteral("✨")},
    };
    return glyphs.value(iconName, QStringLiteral("•"));
}

void setStyleSheetIfChanged(QWidget* widget, const QString& sheet)
{
    // styleSheet() returns the widget's own sheet, not the one inherited from the application, so
    // the comparison is with what was last set on this very widget.
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

namespace {

/// The rounded chip look: the colour at `fill` opacity, edged at `edge`.
void styleBookFrameChip(QToolButton* chip, const QColor& colour, double fill, double edge)
{
    // The text colour is written without alpha, while background and border need HexArgb, since
    // the default name() would drop the alpha and paint them solid. One arg() call with three
    // values fills the places in a single pass.
    const QString sheet = QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; "
                                         "border-radius: 8px; padding: 2px 8px; font-size: 12px; font-weight: 600; }"
                                         "QToolButton::menu-indicator { image: none; }")
                              .arg(colour.name(), uicolor::withAlpha(colour, fill).name(QColor::HexArgb),
                                   uicolor::withAlpha(colour, edge).name(QColor::HexArgb));
    setStyleSheetIfChanged(chip, sheet);
}

/// Opens the chip's menu, built anew, below it on every click.
void openBookFrameMenuOnClick(QToolButton* chip, std::function<QMenu*()> build)
{
    // The builder runs at the click, so the check marks show the book as it is then. popup()
    // returns at once, so the menu must live on the heap; WA_DeleteOnClose removes it, or each
    // click would leave one more child on the chip. The point (0, height) is the chip's lower left
    // corner.
    QObject::connect(chip, &QToolButton::clicked, chip, [chip, build] {
        QMenu* menu = build();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(chip->mapToGlobal(QPoint(0, chip->height())));
    });
}

} // namespace

BookStatusMenu::BookStatusMenu(BookEditorProvider& book, QWidget* parent)
    : EmojiToolButton(parent)
    , m_book(book)
{
    setObjectName(QStringLiteral("bookStatusMenu"));
    setToolTip(uiTexts(parent ? static_cast<QObject*>(parent) : this).bookFrameStatusTooltip());
    openBookFrameMenuOnClick(this, [this] { return buildMenu(); });
    refresh();
}

void BookStatusMenu::refresh()
{
    // The global icon() is called with `::` below because QToolButton has a member of the same
    // name, which would hide it inside this class.
    const BookStatus status = m_book.details().bookStatus();
    setText(bookFrameGlyph(::icon(status)) + QStringLiteral(" ") + label(status) + QStringLiteral(" ▾"));
    styleBookFrameChip(this, color(status, uicolor::primary(this)), 0.18, 0.5);
}

QMenu* BookStatusMenu::buildMenu()
{
    const AppLocalizations& t = uiTexts(this);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("bookStatusPopup"));
    const BookStatus current = m_book.details().bookStatus();
    // An empty suggestion equals no status, so no row gets the hint then. A suggestion that is
    // already the current status gets none either.
    const std::optional<BookStatus> suggested = m_book.details().suggestedStatus();
    for (BookStatus status : enumValues<BookStatus>()) {
        QString text = bookFrameGlyph(::icon(status)) + QStringLiteral("  ") + label(status);
        // The text after the tab stands at the row's right end.
        if (suggested == status && status != current)
            text += QStringLiteral("\t") + t.bookFrameSuggestion();
        QAction* action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(status == current);
        // Keeps the status number on the row, so a row can be found by its state and not by its
        // translated text.
        action->setData(static_cast<int>(status));
        // Nothing is stored here. The view decides in changeStatus(): it ignores the current
        // status and asks before publishing. Clicking the current row toggles its check mark,
        // which does no harm, as the menu is thrown away on closing.
        connect(action, &QAction::triggered, this, [this, status] { emit statusChosen(status); });
    }
    return menu;
}

TextStatusMenu::TextStatusMenu(BookEditorProvider& book, QWidget* parent)
    : EmojiToolButton(parent)
    , m_book(book)
{
    setObjectName(QStringLiteral("textStatusMenu"));
    setToolTip(uiTexts(parent ? static_cast<QObject*>(parent) : this).bookFrameTextStatusTooltip());
    openBookFrameMenuOnClick(this, [this] { return buildMenu(); });
    refresh();
}

void TextStatusMenu::refresh()
{
    const TextStatus status = m_book.details().textStatus();
    setText(bookFrameGlyph(::icon(status)) + QStringLiteral(" ") + displayLabel(status) + QStringLiteral(" ▾"));
    styleBookFrameChip(this, color(status, uicolor::primary(this)), 0.15, 0.4);
}

// Works like the book status menu, but a choice is written to the book's details at once, with no
// signal for the view to answer.
QMenu* TextStatusMenu::buildMenu()
{
    auto* menu = new QMenu(this);
    const TextStatus current = m_book.details().textStatus();
    for (TextStatus status : enumValues<TextStatus>()) {
        QAction* action = menu->addAction(bookFrameGlyph(::icon(status)) + QStringLiteral("  ") + displayLabel(status));
        action->setCheckable(true);
        action->setChecked(status == current);
        action->setData(static_cast<int>(status));
        BookEditorProvider* book = &m_book;
        connect(action, &QAction::triggered, this, [book, status] { book->details().setTextStatus(status); });
    }
    return menu;
}

ImageSetMenu::ImageSetMenu(BookEditorProvider& book, QWidget* parent)
    : EmojiToolButton(parent)
    , m_book(book)
{
    setObjectName(QStringLiteral("imageSetMenu"));
    setToolTip(uiTexts(parent ? static_cast<QObject*>(parent) : this).bookFrameImageSetTooltip());
    openBookFrameMenuOnClick(this, [this] {
        // Asked for before the rows are built, because buildMenu() reads the picture count of each
        // set while it writes the row texts.
        m_book.sets().refreshSetImageCounts();
        return buildMenu();
    });
    refresh();
}

// Redraws even when the flag stays the same. BookEditorView::refresh() relies on this: it calls
// only setCompact() to bring the chip up to date.
void ImageSetMenu::setCompact(bool compact)
{
    m_compact = compact;
    refresh();
}

// Starts with the first set's name and replaces it when the active id is found. With sets A and B
// and B active the result is "B"; with no active id, or one that matches no set, it is "A". No
// sets at all give an empty string.
QString ImageSetMenu::shownName() const
{
    const std::vector<ImageSet> sets = m_book.sets().imageSets();
    if (sets.empty())
        return {};
    const std::optional<QString> active = m_book.sets().activeImageSetId();
    QString name = sets.front().name;
    for (const ImageSet& set : sets) {
        if (active && set.id == *active) {
            name = set.name;
            break;
        }
    }
    return name.trimmed().isEmpty() ? uiTexts(this).bookFrameSetFallback() : name;
}

void ImageSetMenu::refresh()
{
    // m_countsAsked is set before the timer fires, so several refreshes in a row queue one
    // request. It is never reset; later counts come from opening the menu. The chip is the timer's
    // context, so a chip deleted in between drops the call.
    if (!m_countsAsked && !m_book.sets().setSceneIds()) {
        // Ask once, after the current frame.
        m_countsAsked = true;
        QTimer::singleShot(0, this, [this] { m_book.sets().refreshSetImageCounts(); });
    }
    QString name = shownName();
    // The limit of 160 pixels holds for the name alone; the glyph and the arrow are added
    // afterwards.
    name = fontMetrics().elidedText(name, Qt::ElideRight, 160);
    setText(m_compact ? QStringLiteral("🎨 ▾") : QStringLiteral("🎨 ") + name + QStringLiteral(" ▾"));
    styleBookFrameChip(this, palette().color(QPalette::Link), 0.16, 0.5);
}

QMenu* ImageSetMenu::buildMenu()
{
    const AppLocalizations& t = uiTexts(this);
    auto* menu = new QMenu(this);
    const std::optional<QString> active = m_book.sets().activeImageSetId();
    const std::vector<ImageSet> sets = m_book.sets().imageSets();
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const ImageSet& set = sets[i];
        const QString name = set.name.trimmed().isEmpty() ? t.bookFrameSetFallback() : set.name;
        QAction* action = menu->addAction(QStringLiteral("🎨  ") + name + QStringLiteral("\t") +
                                          QString::number(m_book.tray().imageCountForSet(set)));
        action->setCheckable(true);
        // Without an active set the first row carries the check, matching the name that
        // shownName() puts on the chip.
        action->setChecked(active ? set.id == *active : i == 0);
        BookEditorProvider* book = &m_book;
        // A copy, because `set` refers into a vector that ends with this function, while the
        // action fires later.
        const QString id = set.id;
        connect(action, &QAction::triggered, this, [book, id] { book->sets().switchImageSet(id); });
    }
    menu->addSeparator();
    QAction* manage = menu->addAction(t.bookFrameManageSets());
    connect(manage, &QAction::triggered, this, &ImageSetMenu::manageRequested);
    return menu;
}

// The flags decide which check boxes exist at all; a box that is not offered stays null. For an
// unlocked book that already has a date, only the lock box appears. Offered boxes start checked.
PublishDialog::PublishDialog(bool offerDate, bool offerLock, QWidget* parent)
    : QDialog(parent)
    , m_offerDate(offerDate)
    , m_offerLock(offerLock)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setObjectName(QStringLiteral("publishDialog"));
    setWindowTitle(t.bookFramePublishTitle());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dialogHeading(t.bookFramePublishTitle(), this));
    auto* intro = new QLabel(t.bookFramePublishIntro(), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    if (offerDate) {
        m_date = new QCheckBox(t.bookFramePublishDate(), this);
        m_date->setChecked(true);
        layout->addWidget(m_date);
    }
    if (offerLock) {
        m_lock = new QCheckBox(t.bookFramePublishLock(), this);
        m_lock->setChecked(true);
        layout->addWidget(m_lock);
    }
    // With both offers gone the dialog still asks for confirmation. Publishing then yields a
    // choice of {false, false}, which changes the status alone.
    if (!offerDate && !offerLock) {
        auto* both = new QLabel(t.bookFramePublishNothingLeft(), this);
        both->setWordWrap(true);
        layout->addWidget(both);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(t.sharedCancel(), this);
    m_publish = new QPushButton(t.bookFramePublishConfirm(), this);
    m_publish->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_publish);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The choice is stored before accept(), because accept() emits finished() and the listener
    // reads choice() there. Cancel and Escape go through reject() and leave it empty, which is how
    // the caller tells them apart.
    connect(m_publish, &QPushButton::clicked, this, [this] {
        m_choice = PublishChoice{m_offerDate && m_date && m_date->isChecked(),
                                 m_offerLock && m_lock && m_lock->isChecked()};
        accept();
    });
}

// Builds one future chain and returns its end, so the caller's follow-up runs after the last
// write. unwrap() flattens the future returned inside each step; without it the next step would
// start before that inner write had ended. For an unlocked book and {true, true} the steps are
// status, date, lock; for a locked one and {true, false} they are status, unlock, date, lock.
QFuture<void> applyPublishChoice(BookEditorProvider& book, const PublishChoice& choice)
{
    BookEditorProvider* holder = &book;
    QFuture<void> step = book.details().setBookStatus(BookStatus::published);
    if (choice.date) {
        step = step.then(holder, [holder] {
            BookDetailsUpdate update;
            // Taken when the status step has ended, not when the button was pressed.
            update.publishedAt = std::optional<DateTime>(DateTime::now());
            if (!holder->saving().isLocked())
                return holder->details().updateBookDetails(update);
            // Lifted only for the date write, so the chosen date is not dropped.
            return holder->saving().setLocked(false)
                .then(holder, [holder, update] { return holder->details().updateBookDetails(update); })
                .unwrap()
                .then(holder, [holder] { return holder->saving().setLocked(true); })
                .unwrap();
        }).unwrap();
    }
    // Has to be last: were the lock set first, the date step would have to lift it again.
    if (choice.lock)
        step = step.then(holder, [holder] { return holder->saving().setLocked(true); }).unwrap();
    return step;
}

#include "moc_book_editor_title_bar.cpp"
