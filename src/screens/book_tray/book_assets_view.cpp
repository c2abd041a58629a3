/*
 * Shows a book's collected pictures, notes and documents as a grid of selectable tiles, with
 * search, filters, tile sizes, drag and drop, and actions on one item or a selection. The tray
 * controller holds the data: a reported change leads to rebuild(), which filters the assets and
 * makes new tiles, while the view keeps the filter, size, search text and selected ids. Questions
 * go through the replaceable dialogs object and mostly come back as futures of an optional answer.
 * trayThen joins an answer to its action, and trayInOrder runs a list of actions one after
 * another.
 */
#include "screens/book_tray/book_assets_view.h"
#include "providers/book_editor/book_covers_controller.h"

#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_tray_controller.h"
#include "services/settings/layout_prefs.h"
#include "widgets/hover_image_preview.h"
#include "widgets/image_ai_actions.h"
#include "widgets/image_cache.h"
#include "widgets/image_drop_zone.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "widgets/file_dialogs.h"
#include "theme/font_sizes.h"
#include "widgets/text_fields.h"
#include "utils/async.h"

#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

// Rules -------------------------------------------------------------------------------------

namespace booktray {

// Gives the upper limit for a tile's edge, not its final size: layoutTiles() shrinks tiles from
// here until whole columns fill the width. A key other than "small" or "large", such as an unknown
// stored one, counts as medium.
int tileSizeFor(const QString& sizeKey)
{
    if (sizeKey == QLatin1String("small"))
        return 188;
    if (sizeKey == QLatin1String("large"))
        return 375;
    return 275;
}

// The kind filter is tested first, then the text. A search made of blanks alone counts as no
// search, so each asset of the wanted kind passes.
bool matches(const BookAsset& asset, const QString& filter, const QString& search)
{
    if (filter != QLatin1String("all") && asset.kind != filter)
        return false;
    if (search.trimmed().isEmpty())
        return true;
    // Both sides are lowered, so "fox" finds "Red Fox" in title, note or document name. A missing
    // document name is searched as an empty text, which cannot contain the needle.
    const QString needle = search.toLower();
    return asset.title.toLower().contains(needle) || asset.note.toLower().contains(needle) ||
           asset.docName.value_or(QString()).toLower().contains(needle);
}

// Copies the matching assets in their given order. The result stays usable when the tray's own
// list changes later.
std::vector<BookAsset> visibleItems(const std::vector<BookAsset>& assets, const QString& filter,
                                    const QString& search)
{
    std::vector<BookAsset> out;
    std::copy_if(assets.begin(), assets.end(), std::back_inserter(out),
                 [&](const BookAsset& a) { return matches(a, filter, search); });
    return out;
}

// Judges by the ending alone and does not open the file: "scan.TIFF" counts as TIFF, while a TIFF
// saved as "scan.png" does not.
bool isTiffName(const QString& path)
{
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".tif")) || lower.endsWith(QLatin1String(".tiff"));
}

// Converts to local time before taking the day, so an asset made shortly before midnight UTC may
// show the next day. Day and month are padded to two digits: 5 March 2024 becomes "05.03.2024".
QString formatDate(const DateTime& time)
{
    const DateTime local = time.toLocal();
    return QStringLiteral("%1.%2.%3")
        .arg(local.day(), 2, 10, QLatin1Char('0'))
        .arg(local.month(), 2, 10, QLatin1Char('0'))
        .arg(local.year());
}

// Moves a time to another day and keeps its local hour and minute: 3 May 14:35 with 10 June
// becomes 10 June 14:35. Seconds are not carried over. The caller must pass a valid day, which
// pickDay() checks.
DateTime withDay(const DateTime& old, const QDate& day)
{
    const DateTime local = old.toLocal();
    return DateTime::local(day.year(), day.month(), day.day(), local.hour(), local.minute());
}

// Collects distinct group names for the details dialog's pick list. Names are trimmed before they
// are compared, so "Maps" and "Maps " give one entry, and blank ones are left out. The sort is
// case-sensitive, which puts "Zoo" before "apple".
QStringList groupsInUse(const std::vector<BookAsset>& assets)
{
    QStringList out;
    for (const BookAsset& a : assets) {
        const QString group = a.group.trimmed();
        if (!group.isEmpty() && !out.contains(group))
            out << group;
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace booktray

namespace {

// Preference keys for the filter and the tile size, read in the constructor and written when the
// user changes them. Renaming one loses the stored choice.
const QString kTrayFilterKey = QStringLiteral("assets.filter");
const QString kTraySizeKey = QStringLiteral("assets.size");
// Space between tiles, across and down. The column sum in layoutTiles() depends on it too.
constexpr int kTrayGap = 14;
constexpr int kTrayMaxWidth = 1100;
// Width asked of the image cache for a tile picture, above the largest tile edge of 375.
constexpr int kTrayDecodeWidth = 600;
// Height kept at the foot of a tile for icon, title, date and menu button. The preview gets the
// rest.
constexpr int kTrayFooterHeight = 52;

// A kind that is neither image nor document gets the note symbol, the same fallback rebuild() uses
// for grouping.
QString trayKindIcon(const QString& kind)
{
    if (kind == QLatin1String("image"))
        return QStringLiteral("🖼");
    if (kind == QLatin1String("document"))
        return QStringLiteral("📄");
    return QStringLiteral("📝");
}

/// Runs `step` for each item in order, each awaited.
/// Opens `dialog` without waiting; the future ends with what `read` takes
/// from it once it closes (given its result code). A dialog gone unanswered
/// cancels the future.
template <typename T, typename D>
QFuture<std::optional<T>> trayDialogAnswer(D* dialog, std::function<std::optional<T>(D&, int)> read)
{
    // QPromise can only be moved, so a shared pointer lets the connected lambda hold it. If the
    // dialog is destroyed without finishing, the lambda goes with it, and the last reference to
    // the promise cancels the future.
    auto promise = std::make_shared<QPromise<std::optional<T>>>();
    promise->start();
    // The dialog frees itself after closing. The deletion waits for the event loop, so `read` can
    // still use the dialog's fields while finished is being handled.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, promise, read = std::move(read)](int code) {
        promise->addResult(read(*dialog, code));
        promise->finish();
    });
    dialog->open();
    return promise->future();
}

/// `next` with the answer: at once for a seam's ready answer, else once the
/// dialog has closed while `context` lives.
template <typename T>
QFuture<void> trayThen(QObject* context, QFuture<std::optional<T>> asked,
                       std::function<QFuture<void>(const std::optional<T>&)> next)
{
    // A cancelled future is finished as well but holds no result, so the count is checked before
    // result() is called. The next step then gets nullopt, which callers treat as unanswered.
    if (asked.isFinished())
        return next(asked.resultCount() ? asked.result() : std::nullopt);
    // The context keeps `next` from running once the view is gone. `next` returns a future itself,
    // so unwrap() flattens the nested future and the caller waits for the action, not just for the
    // answer.
    return asked.then(context, [next](const std::optional<T>& answer) { return next(answer); }).unwrap();
}

QFuture<std::optional<TrayNoteEdit>> trayNoteAnswer(TrayNoteDialog* dialog)
{
    // nullopt marks a cancelled dialog and so differs from a note accepted with empty fields,
    // which still arrives as a value.
    return trayDialogAnswer<TrayNoteEdit, TrayNoteDialog>(dialog, [](TrayNoteDialog& note, int code) {
        return code == QDialog::Accepted ? std::optional(note.result()) : std::nullopt;
    });
}

// Runs one step and then calls itself with the next index once that step has finished. With three
// items the indexes 0, 1 and 2 run in turn, and index 3 ends the chain with a ready future. A
// failed or cancelled step ends it early: the remaining items are not started, and the failure
// reaches the caller's future.
template <class Item>
QFuture<void> trayInOrder(std::vector<Item> items, std::function<QFuture<void>(const Item&)> step, size_t index = 0)
{
    if (index >= items.size())
        return QtFuture::makeReadyFuture();
    // The step must start before the continuation is built, because the lambda below moves `items`
    // and `step` out of this call.
    QFuture<void> current = step(items[index]);
    // Continuing on qApp brings the next step to the main thread and does not tie it to a view, so
    // a batch once begun goes on after the view has closed.
    return current
        .then(qApp, [items = std::move(items), step = std::move(step), index]() mutable {
            return trayInOrder(std::move(items), std::move(step), index + 1);
        })
        .unwrap();
}

/// A small icon drawn from a symbol character.
QIcon trayGlyphIcon(const QString& glyph, const QWidget* style)
{
    // A new pixmap has undefined content, so it is made transparent before the glyph is drawn.
    // Font and colour are taken from `style` at this moment, so a later theme change does not
    // recolour the icon.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    QFont f = style->font();
    f.setPixelSize(22);
    p.setFont(f);
    p.setPen(uicolor::muted(style));
    p.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
    return QIcon(pixmap);
}

/// "Abbrechen" and the default button `acceptLabel` at the foot of `dialog`.
void addTrayDialogButtons(QDialog* dialog, QVBoxLayout* layout, const QString& acceptLabel)
{
    // The roles, not the labels, decide which signal the box sends. Accept and reject become the
    // dialog's result code, which the readers passed to trayDialogAnswer test.
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(uiTexts(dialog).sharedCancel(), QDialogButtonBox::RejectRole);
    // As the default button it also answers Enter pressed in a line edit of the dialog.
    buttons->addButton(acceptLabel, QDialogButtonBox::AcceptRole)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace

// The view's own questions --------------------------------------------------------------------

QFuture<std::optional<bool>> BookTrayDialogs::askConvertTiff(QWidget* parent, int tiffCount)
{
    // The result code is ignored because both buttons are real answers: "keep" closes with
    // Rejected but still means false, not nullopt. What convert() reports at closing time is the
    // answer.
    return trayDialogAnswer<bool, TrayTiffQuestion>(
        new TrayTiffQuestion(tiffCount, parent),
        [](TrayTiffQuestion& question, int) { return std::optional<bool>(question.convert()); });
}

QFuture<std::optional<bool>> BookTrayDialogs::confirm(QWidget* parent, const QString& message, const QString& title,
                                                      const ConfirmOptions& options)
{
    // askConfirm reports through a callback. answerLater supplies that callback as `done` and
    // hands back a future, so callers can chain this question like the others.
    return answerLater<std::optional<bool>>(
        [&](auto done) { askConfirm(parent, m_prefs, message, title, options, parent, std::move(done)); });
}

// Answers directly instead of through a future. Callers take an empty path to mean that no file
// was chosen.
QString BookTrayDialogs::pickFile(QWidget* parent, const QString& title, const QString& nameFilter)
{
    return askOpenFileName(parent, title, nameFilter);
}

QFuture<std::optional<TrayNoteEdit>> BookTrayDialogs::askNote(QWidget* parent, const QString& dialogTitle,
                                                              const BookAsset& item)
{
    return trayNoteAnswer(new TrayNoteDialog(dialogTitle, item.title, item.note, parent));
}

QFuture<std::optional<TrayItemDetails>> BookTrayDialogs::askDetails(QWidget* parent, const BookAsset& item,
                                                                    const QStringList& groups)
{
    return trayDialogAnswer<TrayItemDetails, TrayDetailsDialog>(
        new TrayDetailsDialog(item, groups, parent), [](TrayDetailsDialog& dialog, int code) {
            return code == QDialog::Accepted ? std::optional(dialog.result()) : std::nullopt;
        });
}

// An accepted but empty field comes back as an empty text, not nullopt, and applyGroup() uses it
// to clear the group. The text is untrimmed here; applyGroup() trims it.
QFuture<std::optional<QString>> BookTrayDialogs::askGroup(QWidget* parent, int count)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(t.assetsGroupForEntries(count));
    dialog->setMinimumWidth(420);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(t.trayGroupName(), dialog));
    auto* field = new QLineEdit(dialog);
    field->setPlaceholderText(t.trayGroupHint());
    layout->addWidget(field);
    addTrayDialogButtons(dialog, layout, t.trayApply());
    field->setFocus();
    // `field` belongs to the dialog, which still exists while its answer is read, so the plain
    // pointer is enough.
    return trayDialogAnswer<QString, QDialog>(dialog, [field](QDialog&, int code) {
        return code == QDialog::Accepted ? std::optional(field->text()) : std::nullopt;
    });
}

// Gives a null image when there is no clipboard or it holds no picture. pasteImage() tests for
// that.
QImage BookTrayDialogs::clipboardImage()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->image() : QImage();
}

void BookTrayDialogs::openViewer(QWidget* parent, const QString& file, ImageViewerOptions options)
{
    showImageViewer(parent, file, std::move(options));
}

void BookTrayDialogs::openImageEditor(QWidget* parent, ImageEditOptions options)
{
    showImageEditScreen(parent, std::move(options));
}

// The TIFF question -------------------------------------------------------------------------

TrayTiffQuestion::TrayTiffQuestion(int count, QWidget* parent) : QDialog(parent)
{
    // The texts are looked up through the parent if there is one, otherwise through the dialog
    // itself. The other dialogs here do the same.
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(count == 1 ? t.trayViewTiffTitleOne() : t.trayViewTiffTitleMany());
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(windowTitle(), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold = uifont::scaled(bold, 1.2);
    title->setFont(bold);
    layout->addWidget(title);
    auto* text = new QLabel(count == 1 ? t.trayViewTiffMessageOne() : t.assetsConvertTiffMessageMany(count), this);
    text->setWordWrap(true);
    text->setMinimumWidth(380);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(this);
    // Both buttons are handled by their own clicked signals below; the box's accepted and rejected
    // signals stay unconnected.
    m_keep = buttons->addButton(t.trayViewKeepTif(), QDialogButtonBox::RejectRole);
    auto* convert = buttons->addButton(t.trayViewConvertTif(), QDialogButtonBox::AcceptRole);
    m_convertButton = convert;
    convert->setDefault(true);
    layout->addWidget(buttons);
    // m_convert must be set before done(), because closing the dialog emits finished, and the
    // answer is read from inside that signal. In the reverse order the caller would get the
    // earlier value.
    connect(m_keep, &QAbstractButton::clicked, this, [this] {
        m_convert = false;
        done(QDialog::Rejected);
    });
    connect(convert, &QAbstractButton::clicked, this, [this] {
        m_convert = true;
        accept();
    });
}

// The note dialog -----------------------------------------------------------------------------

TrayNoteDialog::TrayNoteDialog(const QString& dialogTitle, const QString& title, const QString& note,
                               QWidget* parent)
    : QDialog(parent)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(dialogTitle);
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(dialogTitle, this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    m_title = new QLineEdit(title, this);
    m_title->setPlaceholderText(t.trayViewTitleField());
    layout->addWidget(new QLabel(t.trayViewTitleField(), this));
    layout->addWidget(m_title);
    layout->addWidget(new QLabel(t.trayViewNoteField(), this));
    m_note = new QPlainTextEdit(note, this);
    m_note->setPlaceholderText(t.trayViewNoteHint());
    m_note->setFixedHeight(multiLineFieldHeight(m_note, 6));
    layout->addWidget(m_note);
    addTrayDialogButtons(this, layout, t.trayViewSave());
    m_note->setFocus();
}

// Both texts are trimmed, so a field with nothing but blanks counts as empty. addNote() relies on
// this when it drops an empty note.
TrayNoteEdit TrayNoteDialog::result() const
{
    return {m_title->text().trimmed(), m_note->toPlainText().trimmed()};
}

// The details dialog ----------------------------------------------------------------------------

TrayDetailsDialog::TrayDetailsDialog(const BookAsset& asset, const QStringList& groups, QWidget* parent)
    : QDialog(parent), m_createdAt(asset.createdAt)
{
    // m_createdAt is a working copy of the asset's date. The calendar changes this copy, and the
    // asset stays as it is until the dialog is accepted and editDetails() passes the values on.
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(t.trayEditTitle());
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(t.trayViewTitleField(), this));
    m_title = new QLineEdit(asset.title, this);
    layout->addWidget(m_title);
    layout->addWidget(new QLabel(t.trayGroupField(), this));
    auto* groupRow = new QHBoxLayout;
    m_group = new QLineEdit(asset.group, this);
    m_group->setPlaceholderText(t.trayGroupHint());
    groupRow->addWidget(m_group, 1);
    // The pick button appears just when there are names to offer. The group field stays free text,
    // so a new group is made by typing it.
    if (!groups.isEmpty()) {
        m_groupButton = new QToolButton(this);
        m_groupButton->setText(QStringLiteral("▾"));
        m_groupButton->setToolTip(t.trayGroupPick());
        m_groupButton->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(m_groupButton);
        // The lambda copies the name because the menu outlives this loop. Picking a name replaces
        // the field's whole text.
        for (const QString& g : groups)
            menu->addAction(g, this, [this, g] { m_group->setText(g); });
        m_groupButton->setMenu(menu);
        groupRow->addWidget(m_groupButton);
    }
    layout->addLayout(groupRow);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(new QLabel(t.trayCreatedAt(), this));
    m_date = new QLabel(booktray::formatDate(m_createdAt), this);
    dateRow->addWidget(m_date, 1);
    auto* change = new QPushButton(t.trayChangeDate(), this);
    // Push buttons in a dialog are auto-default, so with the focus here this one would take Enter
    // away from the save button.
    change->setAutoDefault(false);
    connect(change, &QPushButton::clicked, this, [this] {
        // The calendar opens without blocking and frees itself on closing, so it must be made on
        // the heap and not on this lambda's stack.
        auto* pickerPtr = new QDialog(this);
        pickerPtr->setAttribute(Qt::WA_DeleteOnClose);
        QDialog& picker = *pickerPtr;
        auto* box = new QVBoxLayout(&picker);
        auto* calendar = new QCalendarWidget(&picker);
        // Days before 1 January 2000 or after 1 January 2100 cannot be picked.
        calendar->setMinimumDate(QDate(2000, 1, 1));
        calendar->setMaximumDate(QDate(2100, 1, 1));
        calendar->setSelectedDate(m_createdAt.toLocal().toQDateTime().date());
        box->addWidget(calendar);
        // Double-clicking a day or pressing Enter on it takes it at once, without the OK button.
        connect(calendar, &QCalendarWidget::activated, &picker, &QDialog::accept);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &picker);
        connect(buttons, &QDialogButtonBox::accepted, &picker, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, &picker, &QDialog::reject);
        box->addWidget(buttons);
        // Connected to accepted, so a cancelled calendar changes nothing. The calendar widget
        // still exists when this runs, because the picker's deletion is deferred.
        connect(&picker, &QDialog::accepted, this, [this, calendar] { pickDay(calendar->selectedDate()); });
        picker.open();
    });
    dateRow->addWidget(change);
    layout->addLayout(dateRow);
    addTrayDialogButtons(this, layout, t.trayViewSave());
    m_title->setFocus();
}

// Ignores an invalid date and otherwise keeps the time of day. The label is rewritten from the new
// value, so what is shown and what result() returns stay equal.
void TrayDetailsDialog::pickDay(const QDate& day)
{
    if (!day.isValid())
        return;
    m_createdAt = booktray::withDay(m_createdAt, day);
    m_date->setText(booktray::formatDate(m_createdAt));
}

// The date is part of the result even when no day was picked; it is then the asset's own date,
// unchanged.
TrayItemDetails TrayDetailsDialog::result() const
{
    return {m_title->text().trimmed(), m_group->text().trimmed(), m_createdAt};
}

// The tile --------------------------------------------------------------------------------------

namespace {

/// The upper part of a tile: picture, placeholder or text.
class TrayPreview : public QWidget {
public:
    explicit TrayPreview(QWidget* parent) : QWidget(parent) {}
    // Accepts a null image too: paintEvent() then draws by `kind` alone.
    void setImage(const QImage& image) { m_image = image; update(); }
    // Chooses the branch in paintEvent(): "image", "note", "document", "tif" or "picture-failed".
    // "missing" matches none of them and leaves just the tinted area, as does an "image" whose
    // picture has not arrived yet.
    QString kind;
    QString text;
    QString hint;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // Rounded like the card around it, so the picture never covers its outline.
        QPainterPath clip;
        clip.addRoundedRect(r, 10, 10);
        p.setClipPath(clip);
        if (kind == QLatin1String("image") && !m_image.isNull()) {
            // Covering the area, centred.
            const QSizeF s = QSizeF(m_image.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
            // Half the scaled size is taken off the centre, and the clip cuts what sticks out. A
            // 400 by 200 picture in a 200 by 200 area stays 400 by 200 and starts at x -100,
            // losing 100 on either side.
            const QRectF target(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(),
                                s.height());
            p.drawImage(target, m_image);
            return;
        }
        const QColor tint = uicolor::withAlpha(uicolor::primary(this), 0.08);
        p.fillRect(r, tint);
        p.setPen(uicolor::text(this));
        if (kind == QLatin1String("note")) {
            QFont f = font();
            p.setFont(f);
            // Below the selection mark.
            const QRectF box = r.adjusted(12, 40, -12, -8);
            const int lines = 7;
            const QFontMetrics fm(f);
            QRectF clip = box;
            // Limits the text to seven lines, or fewer if the box is lower. In a preview 202 high
            // the box is 154, so with a line spacing of 20 the text gets 140.
            clip.setHeight(std::min(box.height(), double(fm.lineSpacing() * lines)));
            p.drawText(clip, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
            return;
        }
        // These kinds share one layout: a large symbol, a text below it and, if set, a smaller
        // hint.
        if (kind == QLatin1String("document") || kind == QLatin1String("tif") ||
            kind == QLatin1String("picture-failed")) {
            QFont big = font();
            big = uifont::scaled(big, 2.4);
            p.setFont(big);
            // The symbol's band runs from 18 to 53 percent of the height. In an area 200 high that
            // is 36 to 106, and the text starts 4 below it, at 110.
            const QRectF iconRect(r.left(), r.top() + r.height() * 0.18, r.width(), r.height() * 0.35);
            p.drawText(iconRect, Qt::AlignCenter, kind == QLatin1String("document") ? QStringLiteral("📄")
                                                                                      : QStringLiteral("🖼"));
            QFont f = font();
            // The placeholder titles of a TIFF or an unreadable picture are bold, while a document
            // shows its own name in the normal weight.
            f.setBold(kind != QLatin1String("document"));
            p.setFont(f);
            const QFontMetrics fm(f);
            const QRectF textRect(r.left() + 10, iconRect.bottom() + 4, r.width() - 20, fm.lineSpacing() * 2 + 2);
            p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
            // The constructor of TrayTile sets a hint for TIFF files alone, so the other kinds
            // skip this.
            if (!hint.isEmpty()) {
                QFont small = font();
                small = uifont::scaled(small, 0.85);
                p.setFont(small);
                p.setPen(uicolor::muted(this));
                p.drawText(QRectF(r.left() + 8, textRect.bottom(), r.width() - 16, r.bottom() - textRect.bottom()),
                           Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, hint);
            }
        }
    }

private:
    QImage m_image;
};

} // namespace

TrayTile::TrayTile(const BookAsset& item, const std::optional<QString>& file, bool hasMenu, QWidget* parent)
    : QWidget(parent), m_item(item), m_file(file)
{
    // The asset's kind and file settle the preview kind here. It can change once more later, when
    // a picture turns out to be unreadable.
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* preview = new TrayPreview(this);
    m_preview = preview;
    // resizeEvent() places m_previewHost, not m_preview. They are the same widget unless the
    // picture is wrapped for the hover preview below.
    m_previewHost = preview;
    const bool isImage = item.kind == QLatin1String("image");
    if (isImage) {
        if (!file) {
            preview->kind = QStringLiteral("missing");
        } else if (booktray::isTiffName(*file)) {
            // A TIFF gets a placeholder and is not requested from the image cache.
            preview->kind = QStringLiteral("tif");
            preview->text = t.trayViewPlaceholderTif();
            preview->hint = t.trayViewTifHint();
        } else {
            preview->kind = QStringLiteral("image");
            auto* hover = new HoverImagePreview(preview, 220, this);
            hover->setFile(*file);
            // The hover widget now holds the preview, so it is the one that must be given a place
            // in the tile.
            m_previewHost = hover;
            // The picture may arrive after the preview has been destroyed. The QPointer is then
            // null and the answer is dropped.
            QPointer<TrayPreview> target(preview);
            ImageCache::instance().request(*file, kTrayDecodeWidth, this, [this, target](const QImage& image, QSize) {
                if (!target)
                    return;
                // A null image means decoding failed. Kind and text are changed before setImage()
                // asks for the repaint, so that repaint already draws the failure placeholder.
                if (image.isNull()) {
                    m_decodeFailed = true;
                    target->kind = QStringLiteral("picture-failed");
                    target->text = uiTexts(this).trayViewPlaceholderImage();
                }
                target->setImage(image);
            });
        }
    } else if (item.kind == QLatin1String("document")) {
        preview->kind = QStringLiteral("document");
        // A document name that is missing and one that is empty both lead to the fallback text.
        // The optional is dereferenced just when it holds a non-empty name.
        preview->text = item.docName.value_or(QString()).isEmpty() ? t.trayViewDocumentFallback() : *item.docName;
    } else {
        preview->kind = QStringLiteral("note");
        preview->text = item.note.isEmpty() ? t.trayViewEmptyNote() : item.note;
    }

    m_footer = new QWidget(this);
    auto* row = new QHBoxLayout(m_footer);
    row->setContentsMargins(10, 4, 4, 6);
    row->setSpacing(6);
    auto* icon = new QLabel(trayKindIcon(item.kind), m_footer);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    const QString title = item.title.trimmed();
    // An asset with a blank title gets no title label, so the date stands alone instead of under
    // an empty line.
    if (!title.isEmpty()) {
        auto* titleLabel = new QLabel(m_footer);
        QFont bold = titleLabel->font();
        bold.setBold(true);
        titleLabel->setFont(bold);
        titleLabel->setText(title);
        titleLabel->setObjectName(QStringLiteral("trayTileTitle"));
        // With the horizontal size hint ignored, a long title is cut off at the footer's edge
        // instead of making the footer ask for more width.
        titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(titleLabel);
    }
    auto* date = new QLabel(booktray::formatDate(item.createdAt), m_footer);
    date->setObjectName(QStringLiteral("trayTileDate"));
    QPalette pal = date->palette();
    pal.setColor(QPalette::WindowText, uicolor::muted(this));
    date->setPalette(pal);
    texts->addWidget(date);
    row->addLayout(texts, 1);
    if (hasMenu) {
        m_menu = new QToolButton(m_footer);
        m_menu->setText(QStringLiteral("⋮"));
        m_menu->setToolTip(t.trayViewOptions());
        m_menu->setAutoRaise(true);
        connect(m_menu, &QToolButton::clicked, this, [this] {
            // Sends the point at the button's lower left corner, in screen coordinates, so the
            // menu opens below it. The id goes out rather than the asset, because the view looks
            // up the current state itself.
            emit menuRequested(m_item.id, m_menu->mapToGlobal(QPoint(0, m_menu->height())));
        });
        row->addWidget(m_menu);
    }
    setCursor(Qt::PointingHandCursor);
}

// The cast holds because the constructor puts nothing but a TrayPreview into m_preview.
QString TrayTile::previewKind() const
{
    return static_cast<TrayPreview*>(m_preview)->kind;
}

// Skips the repaint when nothing changes, since refreshSelection() calls this for each tile after
// every toggle. Updating the tile also repaints the mark lying over it, which reads isSelected().
void TrayTile::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void TrayTile::resizeEvent(QResizeEvent*)
{
    const int footer = kTrayFooterHeight;
    // The preview is inset by 2 so the card's outline stays visible, and its height is kept from
    // going negative in a very low tile. A tile of 256 gives a preview of 252 by 202 that ends at
    // y 204, where the footer begins.
    m_previewHost->setGeometry(2, 2, width() - 4, std::max(0, height() - footer - 2));
    m_footer->setGeometry(0, height() - footer, width(), footer);
}

void TrayTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset keeps the outline inside the widget, where it is not cut off at the edge.
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(uicolor::outlineVariant(this), 1));
    p.setBrush(uicolor::surface(this));
    p.drawRoundedRect(r, 12, 12);
}

namespace {

/// The selection mark and the selected outline, painted over the preview.
class TraySelectionMark : public QWidget {
public:
    explicit TraySelectionMark(TrayTile* tile) : QWidget(tile), m_tile(tile)
    {
        // The mark covers the whole tile, so clicks and hovering must pass through it to the tile,
        // the menu button and the hover preview below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = uicolor::primary(this);
        if (m_tile->isSelected()) {
            p.setPen(QPen(primary, 3));
            p.setBrush(Qt::NoBrush);
            // The inset is half the pen width of 3, so the line's outer edge meets the widget's
            // edge and is not clipped.
            p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 12, 12);
        }
        // The circle ends at y 32. Note text starts at 42 in the tile, 40 inside a preview placed
        // at 2, and so stays clear of it.
        const QRectF mark(10, 10, 22, 22);
        if (m_tile->isSelected()) {
            p.setPen(Qt::NoPen);
            p.setBrush(primary);
            p.drawEllipse(mark);
            p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath tick;
            // With the circle from 10 to 32 the tick runs from (16, 21) down to (19.5, 25) and up
            // to (26.5, 17).
            tick.moveTo(mark.left() + 6, mark.center().y());
            tick.lineTo(mark.left() + 9.5, mark.bottom() - 7);
            tick.lineTo(mark.right() - 5.5, mark.top() + 7);
            p.drawPath(tick);
        } else {
            p.setPen(QPen(Qt::white, 2));
            // The half-transparent dark filling lets the white ring stand out on a bright picture.
            p.setBrush(QColor(0, 0, 0, 60));
            p.drawEllipse(mark);
        }
    }

private:
    TrayTile* m_tile;
};

} // namespace

// Reacts to the press, not to the release. The view connects this signal to toggleSelect().
void TrayTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked(m_item.id);
}

// Qt sends this event in place of the second press, so the second click must be reported here as
// well.
void TrayTile::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The first click of the pair toggled the selection: a double click opens
    // and leaves the selection as it was.
    emit clicked(m_item.id);
    emit doubleClicked(m_item.id);
}

// The view ----------------------------------------------------------------------------------------

BookAssetsView::BookAssetsView(BookEditorProvider& book, BookAssetsEnv env, QWidget* parent)
    : QWidget(parent), m_book(book), m_env(std::move(env))
{
    // Tests or hosts may pass their own dialogs; without them the real ones are made here. The
    // rest of the class then uses m_env.dialogs without a null check.
    if (!m_env.dialogs)
        m_env.dialogs = std::make_shared<BookTrayDialogs>(m_env.prefs);
    // Preferences are optional. Without them the view starts with all kinds and medium tiles, and
    // later choices are not stored.
    m_filter = m_env.prefs ? m_env.prefs->string(kTrayFilterKey, QStringLiteral("all")) : QStringLiteral("all");
    m_size = m_env.prefs ? m_env.prefs->string(kTraySizeKey, QStringLiteral("medium")) : QStringLiteral("medium");
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);

    auto* column = new QWidget;
    auto* outer = new QHBoxLayout(column);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* centre = new QWidget(column);
    // On a wide window the column stops growing at 1100. Less the side margins of 16, tiles then
    // get at most 1068.
    centre->setMaximumWidth(kTrayMaxWidth);
    outer->addStretch(0);
    outer->addWidget(centre, 1);
    outer->addStretch(0);
    auto* layout = new QVBoxLayout(centre);
    layout->setContentsMargins(16, 12, 16, 0);
    layout->setSpacing(10);

    auto* toolbar = new QWidget(centre);
    // Both bars must exist before rebuild() runs at the end of this constructor, because it sets
    // the state of their buttons and label without null checks.
    buildToolbar(toolbar);
    layout->addWidget(toolbar);
    m_selectionBar = new QWidget(centre);
    buildSelectionBar(m_selectionBar);
    layout->addWidget(m_selectionBar);

    m_stack = new QStackedWidget(centre);
    auto* loadingBox = new QWidget(m_stack);
    auto* loadingLayout = new QVBoxLayout(loadingBox);
    loadingLayout->addWidget(createSpinnerArc(36, 3, loadingBox), 0, Qt::AlignCenter);
    m_loading = loadingBox;
    m_empty = new EmptyState(QStringLiteral("📥"), t.trayViewEmptyTitle(), t.trayViewEmptyText(),
                             QStringLiteral("assets/ui/leer-ablage.webp"), m_stack);
    m_nothing = new EmptyState(QStringLiteral("🔍"), t.trayViewNothingTitle(), t.trayViewNothingText(),
                               QStringLiteral("assets/ui/leer-suche.webp"), m_stack);
    m_scroll = new QScrollArea(m_stack);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport can change its width without the view doing so, for instance when the vertical
    // scroll bar appears. eventFilter() then lays the tiles out again.
    m_scroll->viewport()->installEventFilter(this);
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_nothing);
    m_stack->addWidget(m_scroll);
    layout->addWidget(m_stack, 1);

    ImageDropZoneOptions drop;
    drop.images = DropTake::all;
    drop.documents = DropTake::all;
    drop.showCornerButtons = true;
    drop.borderRadius = 0;
    m_drop = new ImageDropZone(column, drop, this);
    connect(m_drop, &ImageDropZone::imagesDropped, this, [this](const QStringList& paths) { addImages(paths); });
    connect(m_drop, &ImageDropZone::documentsDropped, this,
            [this](const QStringList& paths) { handleDroppedDocuments(paths); });
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_drop);
    // The view itself must be able to hold the focus: showEvent() gives it the focus, and the
    // paste shortcut needs it here or in a child.
    setFocusPolicy(Qt::StrongFocus);

    auto* paste = new QShortcut(QKeySequence::Paste, this);
    // Limits the shortcut to this view and its children, so pasting elsewhere in the window is not
    // caught.
    paste->setContext(Qt::WidgetWithChildrenShortcut);
    connect(paste, &QShortcut::activated, this, [this] { pasteImage(); });

    // A change in one of these areas makes all tiles anew. Nothing is patched in place, so tile
    // pointers must not be kept across a book change.
    onBookChanged(&m_book, this, BookChange::Tray | BookChange::Pictures | BookChange::Scenes | BookChange::Covers | BookChange::Details, &BookAssetsView::rebuild);
    // Loading is requested first, then the view is built from what is there now: the spinner if
    // the assets are not loaded yet, otherwise the tiles.
    m_book.tray().ensureAssetsLoaded();
    rebuild();
}

BookAssetsView::~BookAssetsView() = default;

void BookAssetsView::buildToolbar(QWidget* host)
{
    const AppLocalizations& t = uiTexts(this);
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_searchField = new QLineEdit(host);
    m_searchField->setPlaceholderText(t.trayViewSearchHint());
    m_searchField->setClearButtonEnabled(true);
    m_searchField->addAction(trayGlyphIcon(QStringLiteral("🔍"), m_searchField), QLineEdit::LeadingPosition);
    m_searchField->setMinimumWidth(180);
    // Typing and calls from code meet in setSearchText(), which also handles the signal caused by
    // its own setText().
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) { setSearchText(text); });
    row->addWidget(m_searchField, 1);

    m_addButtons = new QWidget(host);
    auto* adds = new QHBoxLayout(m_addButtons);
    adds->setContentsMargins(0, 0, 0, 0);
    adds->setSpacing(4);
    // Makes a button and files it under its translated tooltip, the key that button() and
    // refreshSelection() use. The selection bar shares this map, so two buttons with the same
    // tooltip would overwrite each other's entry.
    const auto addButton = [&](const QString& glyph, const QString& tooltip, std::function<void()> run) {
        auto* b = new QToolButton(m_addButtons);
        b->setText(glyph);
        b->setToolTip(tooltip);
        b->setAccessibleName(tooltip);
        b->setMinimumSize(34, 34);
        connect(b, &QToolButton::clicked, this, std::move(run));
        adds->addWidget(b);
        m_buttons.insert(tooltip, b);
        return b;
    };
    addButton(QStringLiteral("📝"), t.trayViewAddNote(), [this] { addNote(); });
    addButton(QStringLiteral("🖼"), t.trayViewAddImage(), [this] { addImageFile(); });
    // Drawing is done by the host, so without one the button is left out.
    if (m_env.host)
        addButton(QStringLiteral("✏"), t.trayViewAddSketch(), [this] { addSketch(); });
    addButton(QStringLiteral("📄"), t.trayViewAddDocument(), [this] { addDocument(); });
    addButton(QStringLiteral("📋"), t.trayViewPaste(), [this] { pasteImage(); });
    auto* divider = new QFrame(m_addButtons);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(24);
    adds->addWidget(divider);
    row->addWidget(m_addButtons);

    // Apart from "all", the values must equal the kinds stored in the assets, because matches()
    // compares them directly.
    const std::pair<QString, QString> chips[] = {{QStringLiteral("all"), t.trayViewFilterAll()},
                                                 {QStringLiteral("image"), t.trayViewFilterImages()},
                                                 {QStringLiteral("note"), t.trayViewFilterNotes()},
                                                 {QStringLiteral("document"), t.trayViewFilterDocuments()}};
    for (const auto& [value, label] : chips) {
        auto* chip = new QToolButton(host);
        chip->setText(label);
        chip->setCheckable(true);
        chip->setAutoRaise(false);
        // The value is copied into the lambda since the array is gone once this method returns. A
        // click on the active chip unchecks it first; setFilter() leads to refreshToolbar(), which
        // checks it again.
        connect(chip, &QToolButton::clicked, this, [this, value = value] { setFilter(value); });
        row->addWidget(chip);
        m_filterChips.insert(value, chip);
    }
    // tileSizeFor() knows "small" and "large" by name; "medium" works as its fallback.
    const std::tuple<QString, QString, QString> sizes[] = {
        {QStringLiteral("small"), QStringLiteral("▪"), t.trayViewSizeSmall()},
        {QStringLiteral("medium"), QStringLiteral("◼"), t.trayViewSizeMedium()},
        {QStringLiteral("large"), QStringLiteral("⬛"), t.trayViewSizeLarge()}};
    for (const auto& [value, glyph, tooltip] : sizes) {
        auto* b = new QToolButton(host);
        b->setText(glyph);
        b->setToolTip(tooltip);
        b->setCheckable(true);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, value = value] { setSizeKey(value); });
        row->addWidget(b);
        m_sizeButtons.insert(value, b);
    }
}

void BookAssetsView::buildSelectionBar(QWidget* host)
{
    const AppLocalizations& t = uiTexts(this);
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_selectedLabel = new QLabel(host);
    QFont bold = m_selectedLabel->font();
    bold.setBold(true);
    m_selectedLabel->setFont(bold);
    row->addWidget(m_selectedLabel);
    auto* all = new QPushButton(host);
    all->setFlat(true);
    connect(all, &QPushButton::clicked, this, [this] { selectAllOrNone(); });
    m_selectAll = all;
    row->addWidget(all);
    row->addStretch(1);
    // Like the toolbar's buttons, these are stored under their tooltip. refreshSelection() fetches
    // them by the same texts without a null check, so both places must use the same translation
    // entry.
    const auto bulk = [&](const QString& glyph, const QString& tooltip, std::function<void()> run) {
        auto* b = new QToolButton(host);
        b->setText(glyph + QLatin1Char(' ') + tooltip);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setToolTip(tooltip);
        connect(b, &QToolButton::clicked, this, std::move(run));
        row->addWidget(b);
        m_buttons.insert(tooltip, b);
        return b;
    };
    bulk(QStringLiteral("🎬"), t.trayAsScenes(), [this] { createScenesFromSelection(); });
    bulk(QStringLiteral("🏷"), t.traySetGroup(), [this] { setGroupOfSelection(); });
    bulk(QStringLiteral("🗑"), t.trayDeleteSelected(), [this] { deleteSelection(); });
    auto* close = new QToolButton(host);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(t.trayClearSelection());
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] { clearSelection(); });
    m_buttons.insert(t.trayClearSelection(), close);
    row->addWidget(close);
}

// View state -----------------------------------------------------------------------------------

void BookAssetsView::setSearchText(const QString& text)
{
    // setText() emits textChanged, which calls this method again. For "fox" in an empty field the
    // inner call stores the text and rebuilds, and the outer one then finds m_search equal and
    // stops, so there is one rebuild.
    if (m_searchField->text() != text)
        m_searchField->setText(text);
    if (m_search == text)
        return;
    m_search = text;
    rebuild();
}

// The selection is kept when the filter changes. Selected assets that are now hidden stay
// selected, but bulk actions leave them out.
void BookAssetsView::setFilter(const QString& filter)
{
    m_filter = filter;
    if (m_env.prefs)
        m_env.prefs->setString(kTrayFilterKey, filter);
    rebuild();
}

// The same tiles stay and just get new places, so no rebuild and no new picture requests are
// needed.
void BookAssetsView::setSizeKey(const QString& key)
{
    m_size = key;
    if (m_env.prefs)
        m_env.prefs->setString(kTraySizeKey, key);
    refreshToolbar();
    layoutTiles();
}

std::vector<BookAsset> BookAssetsView::visibleItems() const
{
    return booktray::visibleItems(m_book.tray().assets(), m_filter, m_search);
}

// The selection can hold ids that the filter hides or that have left the tray. Bulk actions start
// from this list, so they touch just what is both selected and visible, in tray order.
std::vector<BookAsset> BookAssetsView::selectedVisibleItems() const
{
    std::vector<BookAsset> out;
    for (const BookAsset& a : visibleItems())
        if (m_selection.contains(a.id))
            out.push_back(a);
    return out;
}

void BookAssetsView::toggleSelect(const QString& id)
{
    // remove() reports whether the id was there. If not, the click selects it.
    if (!m_selection.remove(id))
        m_selection.insert(id);
    refreshSelection();
}

void BookAssetsView::selectAllOrNone()
{
    const std::vector<BookAsset> visible = visibleItems();
    // Compares counts: with 2 of 5 visible assets selected the first call selects the 5, and the
    // next one clears them. refreshSelection() makes the same comparison for the button's caption,
    // so the two must change together.
    if (m_selection.size() == qsizetype(visible.size())) {
        m_selection.clear();
    } else {
        // Starts from an empty set, so ids hidden by the filter drop out of the selection here.
        m_selection.clear();
        for (const BookAsset& a : visible)
            m_selection.insert(a.id);
    }
    refreshSelection();
}

void BookAssetsView::clearSelection()
{
    m_selection.clear();
    refreshSelection();
}

// Looks the asset up in the tray as it is now and returns a copy. nullopt means it has gone since
// the tile or menu was made, and callers then do nothing.
std::optional<BookAsset> BookAssetsView::item(const QString& id) const
{
    for (const BookAsset& a : m_book.tray().assets())
        if (a.id == id)
            return a;
    return std::nullopt;
}

void BookAssetsView::snack(const QString& message)
{
    showSnack(this, message);
}

// Building ---------------------------------------------------------------------------------------

void BookAssetsView::refreshToolbar()
{
    // A locked book hides the buttons that add something. Search, filter and size stay usable.
    m_addButtons->setVisible(!m_book.saving().isLocked());
    // Checks the one chip that matches m_filter and so undoes what a click changed by itself.
    for (auto it = m_filterChips.begin(); it != m_filterChips.end(); ++it)
        it.value()->setChecked(it.key() == m_filter);
    for (auto it = m_sizeButtons.begin(); it != m_sizeButtons.end(); ++it) {
        it.value()->setChecked(it.key() == m_size);
        // Turning auto-raise off gives the active size a permanent frame.
        it.value()->setAutoRaise(it.key() != m_size);
    }
}

void BookAssetsView::refreshSelection()
{
    const AppLocalizations& t = uiTexts(this);
    m_selectionBar->setVisible(!m_selection.isEmpty());
    m_selectedLabel->setText(t.traySelectedCount(int(m_selection.size())));
    const std::vector<BookAsset> visible = visibleItems();
    m_selectAll->setText(m_selection.size() == qsizetype(visible.size()) ? t.traySelectNone() : t.traySelectAll());
    const std::vector<BookAsset> selected = selectedVisibleItems();
    const bool locked = m_book.saving().isLocked();
    // Documents cannot become scenes, so the button needs at least one other selected asset.
    // createScenesFromSelection() leaves documents out in the same way.
    const bool anyNonDocument = std::any_of(selected.begin(), selected.end(),
                                            [](const BookAsset& a) { return a.kind != QLatin1String("document"); });
    m_buttons.value(t.trayAsScenes())->setVisible(!locked && anyNonDocument);
    m_buttons.value(t.traySetGroup())->setVisible(!locked);
    QAbstractButton* del = m_buttons.value(t.trayDeleteSelected());
    del->setVisible(!locked);
    // The theme's error colour; a palette without one keeps the text readable.
    const QColor error = uicolor::error(this);
    // Lightness runs from 0 to 255. A pale red such as #ffb4ab has (255 + 171) / 2 = 213 and gives
    // way to the text colour, while #b3261e with 104 is kept.
    const QColor shown = error.lightness() > 200 ? uicolor::text(this) : error;
    del->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(shown.name()));
    for (const Group& g : m_groups)
        for (TrayTile* tile : g.tiles)
            tile->setSelected(m_selection.contains(tile->item().id));
}

void BookAssetsView::rebuild()
{
    const AppLocalizations& t = uiTexts(this);
    refreshToolbar();
    // The old tiles may be inside their own event handler: they go later.
    if (m_grid) {
        // Taking the widget out first matters, because setWidget() further down would otherwise
        // delete the old grid at once, perhaps during a click handled by one of its tiles.
        m_scroll->takeWidget();
        m_grid->hide();
        m_grid->deleteLater();
        m_grid = nullptr;
    }
    // These entries point at tiles that are about to be deleted. They are cleared before the page
    // switch below, which can cause a resize and with it a call of layoutTiles().
    m_groups.clear();
    const std::vector<BookAsset> all = m_book.tray().assets();
    const std::vector<BookAsset> visible = booktray::visibleItems(all, m_filter, m_search);
    // The loading test comes first, because a list not loaded yet would otherwise pass for an
    // empty tray. The empty page means no assets at all, and the "nothing" page means the filter
    // or search hides them.
    if (!m_book.tray().assetsLoaded())
        m_stack->setCurrentWidget(m_loading);
    else if (all.empty())
        m_stack->setCurrentWidget(m_empty);
    else if (visible.empty())
        m_stack->setCurrentWidget(m_nothing);
    else
        m_stack->setCurrentWidget(m_scroll);

    m_grid = new QWidget;
    // Remembers kinds in the order they first appear, as QMap would sort them by key. A note, an
    // image and another note give the note group with two tiles, then the image group with one.
    QStringList order;
    QMap<QString, std::vector<BookAsset>> byGroup;
    for (const BookAsset& a : visible) {
        const QString group = a.kind == QLatin1String("image")      ? QStringLiteral("image")
                              : a.kind == QLatin1String("document") ? QStringLiteral("document")
                                                                    : QStringLiteral("note");
        if (!order.contains(group))
            order << group;
        byGroup[group].push_back(a);
    }
    const bool locked = m_book.saving().isLocked();
    for (const QString& group : order) {
        const std::vector<BookAsset>& items = byGroup[group];
        const QString name = group == QLatin1String("image")      ? t.trayViewFilterImages()
                             : group == QLatin1String("document") ? t.trayViewFilterDocuments()
                                                                  : t.trayViewFilterNotes();
        Group g;
        g.heading = new QLabel(t.trayViewGroupHeading(name, int(items.size())), m_grid);
        QFont bold = g.heading->font();
        bold.setBold(true);
        bold = uifont::scaled(bold, 1.1);
        g.heading->setFont(bold);
        for (const BookAsset& a : items) {
            // For a locked book menuKeys() offers nothing for a note, so its menu button is left
            // out instead of opening an empty menu.
            const bool hasMenu = !(locked && a.kind == QLatin1String("note"));
            auto* tile = new TrayTile(a, m_book.tray().assetImage(a), hasMenu, m_grid);
            // Owned by the tile as its parent. layoutTiles() finds it among the tile's children,
            // sizes it and raises it.
            new TraySelectionMark(tile);
            // The selection is stored as ids, so it survives the exchange of tiles.
            tile->setSelected(m_selection.contains(a.id));
            connect(tile, &TrayTile::clicked, this, &BookAssetsView::toggleSelect);
            connect(tile, &TrayTile::doubleClicked, this, [this](const QString& id) { openItem(id); });
            connect(tile, &TrayTile::menuRequested, this, &BookAssetsView::showMenu);
            g.tiles.push_back(tile);
        }
        m_groups.push_back(g);
    }
    // The scroll area now owns the grid. It is shown explicitly, as a widget added to a visible
    // parent stays hidden otherwise.
    m_scroll->setWidget(m_grid);
    m_grid->show();
    layoutTiles();
    refreshSelection();
}

void BookAssetsView::layoutTiles()
{
    if (!m_grid)
        return;
    // Before the first real layout the viewport can be very narrow; the minimum keeps the column
    // sum meaningful.
    const int width = std::max(120, m_scroll->viewport()->width());
    const int maxTile = tileSize();
    // Rounding up means tiles shrink below the wanted size and do not exceed it. At width 1068 and
    // medium size, (1068 + 14) / (275 + 14) is 3.74, so 4 columns.
    const int columns = std::max(1, int(std::ceil(double(width + kTrayGap) / double(maxTile + kTrayGap))));
    // Takes the gaps between columns off before dividing: (1068 - 3 * 14) / 4 gives 256. The few
    // pixels lost to rounding stay free on the right.
    const int tile = std::max(60, (width - kTrayGap * (columns - 1)) / columns);
    int y = 0;
    for (const Group& g : m_groups) {
        const int headingHeight = g.heading->sizeHint().height();
        g.heading->setGeometry(0, y, width, headingHeight);
        y += headingHeight + 8;
        for (size_t i = 0; i < g.tiles.size(); ++i) {
            const int col = int(i) % columns;
            const int rowIndex = int(i) / columns;
            g.tiles[i]->setGeometry(col * (tile + kTrayGap), y + rowIndex * (tile + kTrayGap), tile, tile);
            // Children of the grid made after it was shown need an explicit show.
            g.tiles[i]->show();
            // dynamic_cast is used because TraySelectionMark has no Q_OBJECT macro, which
            // qobject_cast would need. The mark is resized with the tile and raised above preview
            // and footer.
            for (QObject* child : g.tiles[i]->children())
                if (auto* mark = dynamic_cast<TraySelectionMark*>(child)) {
                    mark->setGeometry(g.tiles[i]->rect());
                    mark->raise();
                }
        }
        // Whole-number division rounded up: 7 tiles in 4 columns give (7 + 3) / 4 = 2 rows.
        const int rows = int((g.tiles.size() + columns - 1) / columns);
        // Adds the rows, the gaps between them and 22 as space before the next heading. Two rows
        // of 256 take 512 + 14 + 22 = 548.
        y += rows * tile + std::max(0, rows - 1) * kTrayGap + 22;
        g.heading->show();
    }
    // The scroll area does not resize its content, so the grid must get its full height here for
    // the scroll range to be right.
    m_grid->resize(width, std::max(y, 1));
}

// Watches the viewport and passes the event on, so the scroll area still handles it.
bool BookAssetsView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        layoutTiles();
    return QWidget::eventFilter(watched, event);
}

void BookAssetsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutTiles();
}

void BookAssetsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Takes the focus at the first showing so that pasting works at once. Later showings leave the
    // focus where the user put it.
    if (!m_focusTaken) {
        m_focusTaken = true;
        setFocus();
    }
    // Sizes set before the view was visible may not be final, so the tiles are placed again.
    layoutTiles();
}

QString BookAssetsView::shownState() const
{
    QWidget* w = m_stack->currentWidget();
    if (w == m_loading)
        return QStringLiteral("loading");
    if (w == m_empty)
        return QStringLiteral("empty");
    if (w == m_nothing)
        return QStringLiteral("nothing");
    return QStringLiteral("grid");
}

QStringList BookAssetsView::groupHeadings() const
{
    QStringList out;
    for (const Group& g : m_groups)
        out << g.heading->text();
    return out;
}

// Lists ids in screen order, group by group, which can differ from the order in the tray.
QStringList BookAssetsView::tileIds() const
{
    QStringList out;
    for (const Group& g : m_groups)
        for (TrayTile* tile : g.tiles)
            out << tile->item().id;
    return out;
}

// Gives nullptr for an asset that the filter or search hides. The pointer holds until the next
// rebuild().
TrayTile* BookAssetsView::tile(const QString& id) const
{
    for (const Group& g : m_groups)
        for (TrayTile* tile : g.tiles)
            if (tile->item().id == id)
                return tile;
    return nullptr;
}

// The key is the tooltip in the current language. The result is null if no such button was made,
// as with the sketch button when there is no host.
QAbstractButton* BookAssetsView::button(const QString& tooltip) const
{
    return m_buttons.value(tooltip, nullptr);
}

// Adding ------------------------------------------------------------------------------------------

QFuture<void> BookAssetsView::addImages(const QStringList& paths)
{
    if (paths.isEmpty())
        return QtFuture::makeReadyFuture();
    const qsizetype tiffs = std::count_if(paths.begin(), paths.end(), booktray::isTiffName);
    // Without TIFF files the answer is ready from the start, so trayThen goes on at once and no
    // question appears.
    QFuture<std::optional<bool>> asked = QtFuture::makeReadyFuture(std::optional<bool>(true));
    if (tiffs > 0)
        asked = m_env.dialogs->askConvertTiff(this, int(tiffs));
    // The import works on the book and not on the view, so pictures still waiting their turn are
    // added even if the view closes meanwhile.
    BookEditorProvider* book = &m_book;
    return trayThen<bool>(this, asked, [book, paths](const std::optional<bool>& convert) {
        // One answer covers the whole list. Files are added singly and in order; if one fails,
        // those after it are not added.
        return trayInOrder<QString>(std::vector<QString>(paths.begin(), paths.end()),
                                    [book, convert = convert.value_or(true)](const QString& path) {
                                        return book->tray().addAssetImageFromFile(path, convert);
                                    });
    });
}

void BookAssetsView::handleDroppedDocuments(const QStringList& paths)
{
    // Handed over one after the other without waiting for each other.
    for (const QString& path : paths)
        m_book.tray().addAssetDocument(path);
}

QFuture<void> BookAssetsView::addImageFile()
{
    const AppLocalizations& t = uiTexts(this);
    const QString path = m_env.dialogs->pickFile(this, t.trayViewPickImageTitle(),
                              QStringLiteral("Bilder (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff)"));
    if (path.isEmpty())
        return QtFuture::makeReadyFuture();
    // Goes through addImages(), so a picked TIFF brings up the same question as a dropped one.
    return addImages({path});
}

QFuture<void> BookAssetsView::addDocument()
{
    const AppLocalizations& t = uiTexts(this);
    const QString path = m_env.dialogs->pickFile(this, t.trayViewPickDocumentTitle(),
                              QStringLiteral("Dokumente (*.pdf *.doc *.docx *.odt *.rtf *.txt)"));
    if (path.isEmpty())
        return QtFuture::makeReadyFuture();
    return m_book.tray().addAssetDocument(path);
}

QFuture<void> BookAssetsView::addNote()
{
    const AppLocalizations& t = uiTexts(this);
    // An empty asset supplies empty title and note fields to the dialog.
    const QFuture<std::optional<TrayNoteEdit>> asked = m_env.dialogs->askNote(this, t.trayViewNoteDialogTitle(), BookAsset{});
    BookEditorProvider* book = &m_book;
    return trayThen<TrayNoteEdit>(this, asked, [book](const std::optional<TrayNoteEdit>& edit) {
        // A note needs a title or a text. If both are blank, or the dialog was cancelled, nothing
        // is added.
        if (!edit || (edit->title.isEmpty() && edit->note.isEmpty()))
            return QtFuture::makeReadyFuture();
        return book->tray().addAssetNote(edit->note, edit->title);
    });
}

QFuture<void> BookAssetsView::addSketch()
{
    if (!m_env.host)
        return QtFuture::makeReadyFuture();
    QPointer<BookAssetsView> self(this);
    QFuture<std::optional<QByteArray>> drawn = m_env.host->drawSketch(this);
    return trayThen<QByteArray>(this, drawn, [self](const std::optional<QByteArray>& bytes) {
        // Drawing can take long, so the view may be gone by now. No bytes or an empty array means
        // there is no sketch to add.
        if (!self || !bytes || bytes->isEmpty())
            return QtFuture::makeReadyFuture();
        return self->m_book.tray().addAssetImageFromBytes(*bytes, QString(), uiTexts(self).trayViewSketchTitle());
    });
}

QFuture<void> BookAssetsView::pasteImage()
{
    const QImage image = m_env.dialogs->clipboardImage();
    // With no picture on the clipboard the user gets a message, and the tray is left alone.
    if (image.isNull()) {
        snack(uiTexts(this).trayViewClipboardEmpty());
        return QtFuture::makeReadyFuture();
    }
    // The clipboard holds pixels, not a file. They are encoded as PNG into `bytes` through the
    // buffer, since the tray takes encoded image data.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return m_book.tray().addAssetImageFromBytes(bytes);
}

// Opening ----------------------------------------------------------------------------------------

ImageEditOptions BookAssetsView::imageEditOptions(const BookAsset& item, const QString& file)
{
    // The callbacks hold copies and the book pointer, not the view or `item`, so they work after
    // both have gone. Saving goes through the same call as a pasted picture and leaves the edited
    // asset as it was.
    ImageEditOptions options;
    options.file = file;
    options.baseName = item.title.trimmed();
    BookEditorProvider* book = &m_book;
    // An untitled picture gives an untitled copy instead of one named after an empty title.
    const QString copyTitle =
        item.title.trimmed().isEmpty() ? QString() : uiTexts(this).assetsCopyTitle(item.title.trimmed());
    const QString group = item.group;
    options.onSave = [book, copyTitle, group](const QByteArray& png) {
        return book->tray().addAssetImageFromBytes(png, group, copyTitle);
    };
    // A cut-out region gets the name passed by the editor and no group, whereas a full copy keeps
    // the group of its source.
    options.onSaveRegion = [book](const QByteArray& png, const QString& name) {
        return book->tray().addAssetImageFromBytes(png, QString(), name);
    };
    return options;
}

QFuture<void> BookAssetsView::openItem(const QString& id)
{
    const std::optional<BookAsset> found = item(id);
    if (!found)
        return QtFuture::makeReadyFuture();
    // A copy, because the callbacks below run long after this call and the tray's list may have
    // changed by then.
    const BookAsset a = *found;
    QPointer<BookAssetsView> self(this);
    if (a.kind == QLatin1String("image")) {
        const std::optional<QString> file = m_book.tray().assetImage(a);
        if (!file)
            return QtFuture::makeReadyFuture();
        ImageViewerOptions options;
        options.peers = m_env.viewerPeers;
        options.title = a.title.trimmed();
        options.prefs = m_env.prefs;
        options.project = m_book.project();
        // The viewer can outlive the view, so the edit action checks it first. The file path is
        // captured from now and not looked up again.
        options.onEdit = [self, a, file] {
            if (!self)
                return;
            ImageEditOptions edit = self->imageEditOptions(a, *file);
            self->m_env.dialogs->openImageEditor(self, std::move(edit));
        };
        m_env.dialogs->openViewer(this, *file, std::move(options));
        return QtFuture::makeReadyFuture();
    }
    // Uses the menu's own path, so a message returned on opening is shown in both cases.
    if (a.kind == QLatin1String("document"))
        return runMenu(id, QStringLiteral("open"));
    // A note.
    const AppLocalizations& t = uiTexts(this);
    const QFuture<std::optional<TrayNoteEdit>> asked = m_env.dialogs->askNote(this, t.trayViewNoteEditTitle(), a);
    // Just title and note are filled in; group and date are not part of this dialog.
    return trayThen<TrayNoteEdit>(this, asked, [self, a](const std::optional<TrayNoteEdit>& edit) {
        if (!edit || !self)
            return QtFuture::makeReadyFuture();
        BookTrayController::AssetDetails details;
        details.title = edit->title;
        details.note = edit->note;
        return self->m_book.tray().updateAssetDetails(a, details);
    });
}

// The item menu -----------------------------------------------------------------------------------

QStringList BookAssetsView::menuKeys(const BookAsset& a) const
{
    const bool image = a.kind == QLatin1String("image");
    const bool document = a.kind == QLatin1String("document");
    const bool offersImageAi = m_env.host && m_env.host->offersImageAi();
    QStringList keys;
    // A locked book offers what leaves the tray alone: opening a document, copying a picture and,
    // if the host has it, the image analysis. A note gets an empty list.
    if (m_book.saving().isLocked()) {
        if (document)
            keys << QStringLiteral("open");
        if (image) {
            if (offersImageAi)
                keys << QStringLiteral("describe") << QStringLiteral("analyzeStyle");
            keys << QStringLiteral("copy");
        }
        return keys;
    }
    if (image) {
        if (offersImageAi)
            keys << QStringLiteral("describe") << QStringLiteral("analyzeStyle");
        keys << QStringLiteral("coloring");
        keys << QStringLiteral("toStyleRef") << QStringLiteral("asCover") << QStringLiteral("asBackCover")
             << QStringLiteral("asAuthorPhoto") << QStringLiteral("toScene") << QStringLiteral("copy");
        // Conversion is offered for TIFF files alone, judged by the stored file name.
        if (a.imageFile && booktray::isTiffName(*a.imageFile))
            keys << QStringLiteral("toPng");
        keys << QStringLiteral("edit") << QStringLiteral("delete");
    } else if (document) {
        keys << QStringLiteral("open") << QStringLiteral("edit") << QStringLiteral("delete");
    } else {
        keys << QStringLiteral("toScene") << QStringLiteral("edit") << QStringLiteral("delete");
    }
    return keys;
}

void BookAssetsView::showMenu(const QString& id, const QPoint& global)
{
    const std::optional<BookAsset> found = item(id);
    if (!found)
        return;
    const AppLocalizations& t = uiTexts(this);
    const QStringList keys = menuKeys(*found);
    // "delete" and "copy" are absent on purpose: they get their entries from shared helpers
    // further down.
    const QMap<QString, QString> labels = {
        {QStringLiteral("describe"), t.trayMenuDescribe()},
        {QStringLiteral("analyzeStyle"), t.trayMenuAnalyzeStyle()},
        {QStringLiteral("coloring"), t.trayMenuColoring()},
        {QStringLiteral("toStyleRef"), t.trayMenuToStyleRef()},
        {QStringLiteral("asCover"), t.trayMenuAsCover()},
        {QStringLiteral("asBackCover"), t.trayMenuAsBackCover()},
        {QStringLiteral("asAuthorPhoto"), t.trayMenuAsAuthorPhoto()},
        {QStringLiteral("toScene"), t.trayMenuToScene()},
        {QStringLiteral("toPng"), t.trayMenuToPng()},
        {QStringLiteral("edit"), t.trayMenuEdit()},
        {QStringLiteral("open"), t.trayMenuOpen()},
    };
    auto* menu = new ValueMenu(this);
    const bool image = found->kind == QLatin1String("image");
    // Headings are for the long menu of an unlocked picture. Other menus are short and go without.
    const bool sections = image && !m_book.saving().isLocked();
    for (const QString& key : keys) {
        // The first heading stands above whichever of these keys opens the list: "describe" when
        // the host offers image analysis, otherwise "coloring".
        if (sections && key == keys.first() &&
            (key == QLatin1String("describe") || key == QLatin1String("analyzeStyle") ||
             key == QLatin1String("coloring")))
            menuSectionHeader(menu, t.trayMenuHeaderAi());
        if (sections && key == QLatin1String("toStyleRef")) {
            if (key != keys.first())
                menu->addSeparator();
            menuSectionHeader(menu, t.trayMenuHeaderUse());
        }
        if (sections && key == QLatin1String("copy")) {
            menu->addSeparator();
            menuSectionHeader(menu, t.trayMenuHeaderImage());
        }
        if (key == QLatin1String("delete")) {
            menu->addSeparator();
            deletePopupMenuItem(menu);
        } else if (key == QLatin1String("copy")) {
            copyPopupMenuItem(menu);
        } else {
            menu->addValueAction(key, QIcon(), labels.value(key));
        }
    }
    // Keeps the id and not the asset, since the tray may change while the menu is open; runMenu()
    // looks it up again. The menu is deleted later because this runs inside its own callback.
    menu->chooseThen(global, this, [this, menu, id](std::optional<QString> chosen) {
        menu->deleteLater();
        if (chosen)
            runMenu(id, *chosen);
    });
}

// Carries out one menu key. An asset that has gone or a key without a branch ends in a ready
// future without effect.
QFuture<void> BookAssetsView::runMenu(const QString& id, const QString& key)
{
    const std::optional<BookAsset> found = item(id);
    if (!found)
        return QtFuture::makeReadyFuture();
    const BookAsset a = *found;
    const AppLocalizations& t = uiTexts(this);
    QPointer<BookAssetsView> self(this);
    // On success shows `message`. If the job fails, the first continuation is skipped and the last
    // one shows the error, after which the returned future counts as finished normally. That
    // handler runs while the exception is being handled, so std::current_exception() finds it.
    const auto thenSnack = [self](QFuture<void> job, QString message) {
        return job
            .then(qApp,
                  [self, message] {
                      if (self)
                          self->snack(message);
                  })
            .onFailed(qApp, [self](const std::exception&) {
                if (self)
                    showErrorSnackBar(self, std::current_exception());
            });
    };
    if (key == QLatin1String("open")) {
        return m_book.tray().openAssetDocument(a).then(qApp, [self](const std::optional<QString>& message) {
            if (self && message)
                self->snack(*message);
        });
    }
    if (key == QLatin1String("toScene")) {
        // The empty continuation drops the text result, because thenSnack takes a future without a
        // value.
        return thenSnack(m_book.tray().createSceneFromAsset(a).then(qApp, [](const QString&) {}), t.traySceneCreated());
    }
    if (key == QLatin1String("edit"))
        return editDetails(a);
    if (key == QLatin1String("delete")) {
        ConfirmOptions options;
        // Single deletion has its own key for not asking again. Deleting a selection uses plain
        // options instead.
        options.dontAskAgainKey = QStringLiteral("deleteAsset");
        return trayThen<bool>(this, m_env.dialogs->confirm(this, t.trayDeleteMessage(), t.trayDeleteTitle(), options),
                              [self, a](const std::optional<bool>& yes) -> QFuture<void> {
                                  // No answer counts as no, so a cancelled question deletes
                                  // nothing.
                                  if (!yes.value_or(false) || !self)
                                      return QtFuture::makeReadyFuture();
                                  return self->m_book.tray().deleteAsset(a);
                              });
    }
    // Everything below works on the picture file.
    const std::optional<QString> file = m_book.tray().assetImage(a);
    // The keys above do not need the file, so an asset whose picture is missing can still be
    // edited or deleted.
    if (!file)
        return QtFuture::makeReadyFuture();
    if (key == QLatin1String("toPng"))
        return thenSnack(m_book.tray().convertAssetToPng(a), t.trayConvertedToPng());
    if (key == QLatin1String("copy")) {
        QImage image;
        // Loads the file itself and not the reduced tile picture, so the clipboard gets the full
        // size.
        if (!image.load(*file)) {
            snack(t.trayActionError(t.imageCopyFailed()));
            return QtFuture::makeReadyFuture();
        }
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setImage(image);
        snack(t.trayImageCopied());
        return QtFuture::makeReadyFuture();
    }
    // Asked again at this point, since the host's offer may have changed since the menu was built.
    // The two analysis calls return nothing to wait for, so their future is ready at once.
    const bool offersImageAi = m_env.host && m_env.host->offersImageAi();
    if (key == QLatin1String("describe") && offersImageAi)
        m_env.host->describeImage(this, *file);
    else if (key == QLatin1String("analyzeStyle") && offersImageAi)
        m_env.host->analyzeStyle(this, *file);
    else if (key == QLatin1String("coloring"))
        return imageai::createColoringPageFromFile(this, m_book, *file);
    else if (key == QLatin1String("toStyleRef"))
        return thenSnack(m_book.references().addStyleReferenceFromFile(*file), t.trayStyleRefAdded());
    else if (key == QLatin1String("asCover"))
        return thenSnack(m_book.covers().setCoverFromFile(*file), t.trayAsCoverDone());
    else if (key == QLatin1String("asBackCover"))
        return thenSnack(m_book.covers().setBackCoverFromFile(*file), t.trayAsBackCoverDone());
    else if (key == QLatin1String("asAuthorPhoto"))
        return thenSnack(m_book.covers().setAuthorPhotoFromFile(*file), t.trayAsAuthorPhotoDone());
    return QtFuture::makeReadyFuture();
}

QFuture<void> BookAssetsView::editDetails(const BookAsset& a)
{
    // The names come from the whole tray and not just the visible assets, so a filter does not
    // shorten the pick list.
    const QStringList groups = booktray::groupsInUse(m_book.tray().assets());
    const QFuture<std::optional<TrayItemDetails>> asked = m_env.dialogs->askDetails(this, a, groups);
    BookEditorProvider* book = &m_book;
    return trayThen<TrayItemDetails>(this, asked, [book, a](const std::optional<TrayItemDetails>& details) {
        if (!details)
            return QtFuture::makeReadyFuture();
        // Title, group and date are handed on together, changed or not. An emptied group field
        // therefore clears the group.
        BookTrayController::AssetDetails change;
        change.title = details->title;
        change.group = details->group;
        change.createdAt = details->createdAt;
        return book->tray().updateAssetDetails(a, change);
    });
}

// Bulk actions -------------------------------------------------------------------------------------

QFuture<void> BookAssetsView::createScenesFromSelection()
{
    if (m_book.saving().isLocked())
        return QtFuture::makeReadyFuture();
    std::vector<BookAsset> items;
    // Documents are skipped, so two pictures and one document give two scenes, and the message
    // counts two.
    for (const BookAsset& a : selectedVisibleItems())
        if (a.kind != QLatin1String("document"))
            items.push_back(a);
    if (items.empty())
        return QtFuture::makeReadyFuture();
    const int count = int(items.size());
    BookEditorProvider* book = &m_book;
    QPointer<BookAssetsView> self(this);
    // Scenes are made one after another, which keeps them in tray order. If one fails, the
    // continuation below is skipped: no message appears and the selection stays.
    return trayInOrder<BookAsset>(items,
                                  [book](const BookAsset& a) {
                                      return book->tray().createSceneFromAsset(a).then(qApp, [](const QString&) {});
                                  })
        .then(qApp, [self, count] {
            if (!self)
                return;
            self->snack(uiTexts(self).assetsScenesCreated(count));
            self->clearSelection();
        });
}

QFuture<void> BookAssetsView::setGroupOfSelection()
{
    if (m_book.saving().isLocked())
        return QtFuture::makeReadyFuture();
    // The list is fixed before the question opens, so the count shown in the dialog and the assets
    // changed later are the same, whatever is clicked or filtered meanwhile.
    const std::vector<BookAsset> items = selectedVisibleItems();
    const QFuture<std::optional<QString>> asked = m_env.dialogs->askGroup(this, int(items.size()));
    return trayThen<QString>(this, asked, [this, items](const std::optional<QString>& group) {
        return applyGroup(items, group);
    });
}

QFuture<void> BookAssetsView::applyGroup(const std::vector<BookAsset>& items, const std::optional<QString>& group)
{
    // The book may have been locked while the question was open.
    if (!group || m_book.saving().isLocked())
        return QtFuture::makeReadyFuture();
    // A blank name becomes an empty group, which takes the assets out of their group. Cancelling
    // was already sorted out above as nullopt.
    const QString trimmed = group->trimmed();
    BookEditorProvider* book = &m_book;
    QPointer<BookAssetsView> self(this);
    return trayInOrder<BookAsset>(items,
                       [book, trimmed](const BookAsset& a) {
                           // Just the group is set, so title, note and date are not given new
                           // values here.
                           BookTrayController::AssetDetails change;
                           change.group = trimmed;
                           return book->tray().updateAssetDetails(a, change);
                       })
        .then(qApp, [self] {
            if (self)
                self->clearSelection();
        });
}

QFuture<void> BookAssetsView::deleteSelection()
{
    if (m_book.saving().isLocked())
        return QtFuture::makeReadyFuture();
    // Taken before the question, so the answer applies to the assets counted in its title.
    const std::vector<BookAsset> items = selectedVisibleItems();
    const AppLocalizations& t = uiTexts(this);
    const QString title = t.assetsDeleteManyTitle(int(items.size()));
    QPointer<BookAssetsView> self(this);
    return trayThen<bool>(
        this, m_env.dialogs->confirm(this, t.trayDeleteManyMessage(), title, ConfirmOptions{}),
        [self, items](const std::optional<bool>& yes) -> QFuture<void> {
            // The book may have been locked while the question was open.
            if (!yes.value_or(false) || !self || self->m_book.saving().isLocked())
                return QtFuture::makeReadyFuture();
            BookEditorProvider* book = &self->m_book;
            // Deletes one by one from the fixed list. The selection is cleared once they have
            // gone, and a failure on the way leaves it as it is.
            return trayInOrder<BookAsset>(items, [book](const BookAsset& a) { return book->tray().deleteAsset(a); })
                .then(qApp, [self] {
                    if (self)
                        self->clearSelection();
                });
        });
}

#include "moc_book_assets_view.cpp"
