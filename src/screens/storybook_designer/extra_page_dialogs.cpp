/*
 * Builds the dialogs that edit a book's imprint, dedication and author page, along with the texts
 * and the live preview they rely on. A dialog's constructor copies the book's stored values into
 * widgets and members, and choices change those copies until save() gathers them into a
 * BookDetailsUpdate, passes it to the book's details controller and accepts. The lock is read once
 * while building, to disable controls, and again in the save and choose methods, because it may
 * change while the dialog is open. The author preview takes its texts and photo from the book but
 * its arrangement from the dialog's unsaved choice. The edit functions at the end return while
 * their dialog is still open, so the book must outlive the dialog.
 */
#include "screens/storybook_designer/extra_page_dialogs.h"

#include "providers/author_list_provider.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/settings_provider.h"
#include "records/tables.h"
#include "models/author_summary.h"
#include "models/dedication.h"
#include "widgets/flow_layout.h"
#include "widgets/modal_screen.h"
#include "widgets/segmented_choice.h"
#include "widgets/extra_page_image_controls.h"
#include "widgets/widget_texts.h"
#include "widgets/text_fields.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The preview page keeps these fixed colours instead of following the palette. authorPreviewText
// writes the same ink again as #3D2B1F in its style sheet, so a change here has to be made there
// too.
const QColor kSpInk(0x3D, 0x2B, 0x1F);
const QColor kSpPaper(0xF6, 0xEC, 0xDD);

QLabel* spLargeLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-size:14px;font-weight:600;"));
    return l;
}

QLabel* spSmallMuted(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    // The colour is copied into the style sheet at creation, so a label that already exists keeps
    // it when the palette changes. The symbol chips differ: they read their colours on each paint.
    l->setStyleSheet(QStringLiteral("font-size:12px;color:%1;").arg(uicolor::muted(parent).name()));
    return l;
}

QFrame* spDivider(int height, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // The height includes the blank space, since an HLine frame draws its line at mid-height. A
    // divider of 28 leaves about 14 pixels above and below the line, so callers add no spacing
    // around it.
    line->setFixedHeight(height);
    line->setStyleSheet(QStringLiteral("color:%1;").arg(uicolor::outlineVariant(parent).name()));
    return line;
}

/// A scrolling column of `width` as the dialog's body, above its buttons.
QVBoxLayout* spScrollingBody(QDialog* dialog, QVBoxLayout* outer, int width, QWidget* parentForWidth)
{
    auto* scroll = new QScrollArea(dialog);
    // The content must be resizable to follow the dialog's width; otherwise it would stay at its
    // own size and the word-wrapped labels would not use the room gained by enlarging the dialog.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignTop);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    const QWidget* window = parentForWidth ? parentForWidth->window() : nullptr;
    // The parent's window is measured because the dialog itself has no final size yet; without a
    // parent the width passed on is 0. The scroll area's minimum is then set slightly wider than
    // its content.
    content->setMinimumWidth(dialogWidthFor(width, window ? window->width() : 0) - 8);
    scroll->setMinimumWidth(content->minimumWidth() + 12);
    return column;
}

/// "Abbrechen" and "Speichern"; a locked book cannot save.
QPushButton* spDialogButtons(QDialog* dialog, QVBoxLayout* outer, bool locked, std::function<void()> save)
{
    const AppLocalizations& t = uiTexts(dialog);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(t.designCancel(), QDialogButtonBox::RejectRole);
    QPushButton* saveButton = buttons->addButton(t.designSave(), QDialogButtonBox::AcceptRole);
    saveButton->setDefault(true);
    saveButton->setEnabled(!locked);
    // The save button runs the callback and not QDialog::accept, so the dialog stays open unless
    // the callback calls accept() itself. This lets a save() that finds the book locked return
    // without closing.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, std::move(save));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    outer->addWidget(buttons);
    return saveButton;
}

} // namespace

// ---------------------------------------------------------------- imprint

QString imprintPreviewText(const Project& book, const ImprintInfo& imprint)
{
    ImprintBookData data;
    data.author = book.author;
    data.edition = book.edition;
    data.isbn = book.isbn;
    data.language = enumFromName<BookLanguage>(book.language);
    data.printedIn = book.printedIn;
    data.title = book.title;
    // The publication date wins over the creation date, and the year is taken after conversion to
    // local time. A UTC time of 23:30 on 31 December therefore gives the next year in a zone one
    // hour ahead.
    data.year = book.publishedAt ? book.publishedAt->toLocal().year() : book.createdAt.toLocal().year();
    return imprint.imprintLines(data).join(QLatin1Char('\n'));
}

ImprintDialog::ImprintDialog(BookEditorProvider& book, QWidget* parent) : QDialog(parent), m_book(book)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    const Project& p = book.project();
    const bool locked = book.saving().isLocked();
    setWindowTitle(t.spImprintTitle());
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(dialogHeading(t.spImprintTitle(), this));
    QVBoxLayout* column = spScrollingBody(this, outer, 460, parent);
    // The column is the top-level layout of the scrolled widget, so parentWidget() returns that
    // widget. The fields need it as their parent to scroll with the column.
    QWidget* content = column->parentWidget();
    m_show = new QCheckBox(t.spImprintShow(), content);
    m_show->setChecked(p.showImprint);
    column->addWidget(m_show);
    column->addSpacing(8);
    // Adds a caption with its field below and returns the field, which the constructor keeps for
    // save(). The hint is placeholder text, shown while the field is empty and never part of the
    // saved value.
    auto addField = [&](const QString& caption, const QString& hint, const QString& value) {
        column->addWidget(new QLabel(caption, content));
        auto* field = new QLineEdit(value, content);
        field->setPlaceholderText(hint);
        column->addWidget(field);
        return field;
    };
    m_edition = addField(t.spImprintEdition(), t.spImprintEditionHint(), p.edition);
    column->addSpacing(12);
    m_printedIn = addField(t.spImprintPrintedIn(), t.spImprintPrintedInHint(), p.printedIn);
    column->addSpacing(12);
    column->addWidget(spSmallMuted(t.spImprintSourcesNote(), content));
    // Only the lock disables these controls. Edition and printing place stay editable while the
    // imprint is switched off, unlike the dedication's text, which follows its checkbox.
    for (QWidget* w : {static_cast<QWidget*>(m_show), static_cast<QWidget*>(m_edition),
                       static_cast<QWidget*>(m_printedIn)})
        w->setEnabled(!locked);
    m_save = spDialogButtons(this, outer, locked, [this] { save(); });
    resize(520, 360);
}

void ImprintDialog::save()
{
    // The button's state dates from when the dialog was built, so the lock is checked again before
    // anything is written. On a locked book the dialog stays open with the entries intact.
    if (m_book.saving().isLocked())
        return;
    BookDetailsUpdate update;
    update.showImprint = m_show->isChecked();
    // Trimming turns an entry made only of blanks into an empty string, so it is stored the same
    // way as a cleared field.
    update.edition = m_edition->text().trimmed();
    update.printedIn = m_printedIn->text().trimmed();
    m_book.details().updateBookDetails(update);
    accept();
}

// ------------------------------------------------------------- dedication

const QStringList& dedicationSymbols()
{
    // These strings are compared character by character with the stored symbol. The heart carries
    // the variation selector U+FE0F, which asks for the coloured emoji form; a heart stored
    // without it would match no chip. A stored symbol that is not listed here selects no chip, yet
    // save() writes it back unchanged until another one is chosen.
    static const QStringList symbols{QStringLiteral("\u2764\uFE0F"), QStringLiteral("😊"), QStringLiteral("🐶"),
                                     QStringLiteral("⭐"),           QStringLiteral("🌈"), QStringLiteral("🎈"),
                                     QStringLiteral("🌸"),           QStringLiteral("🦋"), QStringLiteral("🌙"),
                                     QStringLiteral("🐻")};
    return symbols;
}

DedicationSymbolChip::DedicationSymbolChip(const QString& symbol, bool selected, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_selected(selected)
{
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    // The empty symbol stands for "no symbol" and has nothing to display, so its tooltip is a text
    // instead of the symbol itself.
    setToolTip(symbol.isEmpty() ? uiTexts(parent ? static_cast<QObject*>(parent) : this).spDedicationNoSymbol()
                                : symbol);
}

void DedicationSymbolChip::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void DedicationSymbolChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = uicolor::primary(this);
    const double w = m_selected ? 2 : 1;
    // A pen stroke is centred on its path, so the rectangle is inset by half the stroke to keep
    // the border from being clipped. In a 44 pixel chip the selected border of width 2 runs along
    // 1 to 43, the normal one of width 1 along 0.5 to 43.5.
    const QRectF r = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    p.setPen(QPen(m_selected ? primary : uicolor::outlineVariant(this), w));
    p.setBrush(m_selected ? uicolor::withAlpha(primary, 0.18) : uicolor::surface(this));
    p.drawRoundedRect(r, 10, 10);
    QFont f = font();
    f.setPixelSize(22);
    p.setFont(f);
    if (m_symbol.isEmpty()) {
        // The "none" chip: a muted block sign.
        p.setPen(QPen(uicolor::muted(this), 2));
        p.setBrush(Qt::NoBrush);
        const QPointF c = r.center();
        p.drawEllipse(c, 9, 9);
        // The diagonal ends on the ring: 6.4 across and 6.4 up is about 9.05 from the centre,
        // against the ring's radius of 9.
        p.drawLine(c + QPointF(-6.4, 6.4), c + QPointF(6.4, -6.4));
    } else {
        p.setPen(uicolor::text(this));
        p.drawText(rect(), Qt::AlignCenter, m_symbol);
    }
}

void DedicationSymbolChip::mouseReleaseEvent(QMouseEvent* event)
{
    // The tap counts on release and only inside the chip, so dragging out before letting go
    // cancels it. The chip does not select itself; the dialog hears tapped() and sets the
    // selection of all chips in refresh().
    if (isEnabled() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

DedicationDialog::DedicationDialog(BookEditorProvider& book, const SpecialPagesEnv& env, QWidget* parent)
    : QDialog(parent), m_book(book)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    const Project& p = book.project();
    const bool locked = book.saving().isLocked();
    m_symbol = p.dedicationSymbol;
    // A side never set opens as odd and is saved "odd".
    m_even = dedication::dedicationOnEvenPage(p);
    setWindowTitle(t.spDedicationTitle());
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(dialogHeading(t.spDedicationTitle(), this));
    QVBoxLayout* column = spScrollingBody(this, outer, 460, parent);
    QWidget* content = column->parentWidget();

    m_show = new QCheckBox(t.spDedicationShow(), content);
    m_show->setChecked(p.showDedication);
    m_show->setEnabled(!locked);
    // Connected after setChecked() on purpose of order: refresh() uses the text field, side
    // buttons and hint that are created further down, so it must not run before the end of the
    // constructor.
    connect(m_show, &QCheckBox::toggled, this, &DedicationDialog::refresh);
    column->addWidget(m_show);
    column->addSpacing(8);
    m_text = new QPlainTextEdit(p.dedicationText, content);
    m_text->setPlaceholderText(t.spDedicationTextHint());
    m_text->setFixedHeight(multiLineFieldHeight(m_text, 5));
    column->addWidget(m_text);
    column->addSpacing(16);
    column->addWidget(spLargeLabel(t.spDedicationSymbolLabel(), content));
    column->addSpacing(8);
    auto* chips = new QWidget(content);
    auto* flow = new FlowLayout(chips, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // The list starts with one empty string, which becomes the "none" chip ahead of the real
    // symbols.
    QStringList all{QString()};
    all << dedicationSymbols();
    for (const QString& s : all) {
        auto* chip = new DedicationSymbolChip(s, s == m_symbol, chips);
        chip->setEnabled(!locked);
        connect(chip, &DedicationSymbolChip::tapped, this, [this, s] { chooseSymbol(s); });
        flow->addWidget(chip);
        m_chips << chip;
    }
    column->addWidget(chips);
    column->addSpacing(16);
    column->addWidget(spLargeLabel(t.spDedicationStartsOn(), content));
    column->addSpacing(8);
    auto* side = new SegmentedChoice({{QStringLiteral("odd"), t.spDedicationOddSide(), {}, {}},
                                      {QStringLiteral("even"), t.spDedicationEvenSide(), {}, {}}},
                                     m_even ? QStringLiteral("even") : QStringLiteral("odd"), content);
    m_odd = side->button(QStringLiteral("odd"));
    m_evenButton = side->button(QStringLiteral("even"));
    connect(side, &SegmentedChoice::chosen, this,
            [this](const QString& value) { chooseEven(value == QLatin1String("even")); });
    column->addWidget(side);
    column->addSpacing(4);
    m_sideHint = spSmallMuted(QString(), content);
    column->addWidget(m_sideHint);
    column->addWidget(spDivider(28, content));
    column->addWidget(spLargeLabel(t.spPageAsImage(), content));
    column->addSpacing(8);
    // These controls receive the book itself. The dialog's own save() carries no image data, only
    // text, symbol, visibility and side.
    column->addWidget(
        new SpecialPageImageControls(book, SpecialPageKind::dedication, QString(), true, env.image, content));
    m_save = spDialogButtons(this, outer, locked, [this] { save(); });
    resize(520, 640);
    refresh();
    // Focus is set after refresh(), which may have disabled the field. Qt ignores setFocus() on a
    // disabled widget, so a hidden dedication or a locked book opens without the cursor in the
    // text.
    m_text->setFocus();
}

void DedicationDialog::chooseSymbol(const QString& symbol)
{
    // Only the lock stops a choice here. A symbol can be picked while the dedication is switched
    // off, whereas chooseEven() also requires the checkbox.
    if (m_book.saving().isLocked())
        return;
    m_symbol = symbol;
    refresh();
}

void DedicationDialog::chooseEven(bool even)
{
    if (m_book.saving().isLocked() || !m_show->isChecked())
        return;
    m_even = even;
    refresh();
}

// Brings all dependent widgets in line with the checkbox, the lock, m_even and m_symbol. The
// handlers change a member and then call this, so the members are the source of truth and the
// widgets follow. Switching the dedication off disables the text but does not clear it, and save()
// still stores it.
void DedicationDialog::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    const bool editable = m_show->isChecked() && !m_book.saving().isLocked();
    m_text->setReadOnly(!editable);
    m_text->setEnabled(editable);
    m_odd->setEnabled(editable);
    m_evenButton->setEnabled(editable);
    m_odd->setChecked(!m_even);
    m_evenButton->setChecked(m_even);
    // Each chip compares its own symbol with the chosen one, so the previous chip loses its mark
    // in the same pass. With an empty m_symbol the "none" chip is the one marked.
    for (DedicationSymbolChip* chip : m_chips)
        chip->setSelected(chip->symbol() == m_symbol);
    m_sideHint->setText(m_even ? t.spDedicationEvenHint() : t.spDedicationOddHint());
}

void DedicationDialog::save()
{
    if (m_book.saving().isLocked())
        return;
    BookDetailsUpdate update;
    update.dedicationText = m_text->toPlainText().trimmed();
    update.dedicationSymbol = m_symbol;
    update.showDedication = m_show->isChecked();
    // The side is written out even if the user never touched it, so after a save the book holds an
    // explicit "odd" or "even".
    update.dedicationPageSide = m_even ? QStringLiteral("even") : QStringLiteral("odd");
    m_book.details().updateBookDetails(update);
    accept();
}

// ------------------------------------------------------------ author page

std::optional<Author> linkedAuthor(const Project& book, const SpecialPagesEnv& env)
{
    // The author list is optional in the environment, so a null pointer is handled like a book
    // without a link. An id that is no longer in the list also ends in nullopt, and the caller
    // then works with the book's own fields alone.
    if (!book.authorId || book.authorId->isEmpty() || !env.authors)
        return std::nullopt;
    for (const Author& a : env.authors->entries())
        if (a.id == *book.authorId)
            return a;
    return std::nullopt;
}

AuthorPageTexts authorPageTexts(const Project& book, const std::optional<Author>& linked)
{
    const BookLanguage language = enumFromName<BookLanguage>(book.language);
    AuthorPageTexts texts;
    texts.heading = authorsummary::aboutAuthorHeading(language, book.authorGender);
    texts.name = book.author.trimmed();
    // Name and biography fall back to the linked author separately, so a book may use its own name
    // with the linked biography. The outer trim removes the joining blank when one half is
    // missing: an empty first name and "Berg" give " Berg", then "Berg".
    if (texts.name.isEmpty() && linked)
        texts.name = QString(linked->firstName.trimmed() + QLatin1Char(' ') + linked->name.trimmed()).trimmed();
    texts.bio = book.authorBio.trimmed();
    if (texts.bio.isEmpty() && linked)
        texts.bio = linked->bio.trimmed();
    // The detail line has no counterpart in the book, so without a linked author it stays empty
    // and the preview leaves it out.
    if (linked)
        texts.details = authorsummary::authorDetailLines(*linked, language).join(QStringLiteral(" · "));
    return texts;
}

Qt::Alignment authorBioAlignment(const QString& bioAlign)
{
    if (bioAlign == QLatin1String("left"))
        return Qt::AlignLeft;
    if (bioAlign == QLatin1String("center"))
        return Qt::AlignHCenter;
    if (bioAlign == QLatin1String("right"))
        return Qt::AlignRight;
    // An empty or unknown value means justified, which agrees with the "justify" that
    // AuthorPageDialog uses when nothing is stored.
    return Qt::AlignJustify;
}

Qt::Alignment authorNameAlignment(const QString& bioAlign, const QString& photoPosition)
{
    // With the photo on top, the name and details are centred beneath it whatever the biography's
    // alignment is. Beside a photo they follow the biography.
    if (photoPosition == QLatin1String("top"))
        return Qt::AlignHCenter;
    return authorBioAlignment(bioAlign);
}

AuthorPagePreview::AuthorPagePreview(BookEditorProvider& book, const SpecialPagesEnv& env, const QString& bioAlign,
                                     const QString& photoPosition, QWidget* parent)
    : QWidget(parent), m_book(book), m_env(env), m_bioAlign(bioAlign), m_photoPosition(photoPosition)
{
    setObjectName(QStringLiteral("authorPagePreview"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // Covers and pictures are watched as well as details, because the photo comes from the covers
    // controller. Changes to the author list matter too, since the name, biography and details may
    // come from the linked author.
    onBookChanged(&m_book, this, BookChange::Details | BookChange::Covers | BookChange::Pictures, &AuthorPagePreview::rebuild);
    if (m_env.authors)
        connect(m_env.authors, &AuthorListProvider::changed, this, &AuthorPagePreview::rebuild);
    rebuild();
}

void AuthorPagePreview::setArrangement(const QString& bioAlign, const QString& photoPosition)
{
    m_bioAlign = bioAlign;
    m_photoPosition = photoPosition;
    rebuild();
}

// The hint label exists only when the last rebuild() found neither texts nor a photo, so its
// pointer doubles as the state.
bool AuthorPagePreview::showsHint() const { return m_hint != nullptr; }

void AuthorPagePreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor border = kSpInk;
    border.setAlphaF(0.13);
    p.setPen(QPen(border, 1));
    p.setBrush(kSpPaper);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

namespace {

// Returns the photo cropped to a circle, or a null pixmap if the file cannot be read, which
// rebuild() treats as having no photo. A portrait of 800 × 1200 is read at 160 × 240, and drawing
// it at y = (160 − 240) / 2 = −40 cuts 40 pixels off both top and bottom.
QPixmap authorPhotoCircle(const QString& path)
{
    QImageReader reader(path);
    // Applies the orientation stored in the image's metadata, so photos taken with a turned camera
    // appear upright.
    reader.setAutoTransform(true);
    QSize size = reader.size();
    // Scaling during the read avoids decoding a large photo at full size. If the format cannot
    // report its size beforehand, the size is invalid and the image is read as it is.
    if (size.isValid() && size.width() > 160) {
        size.scale(160, 160 * size.height() / std::max(1, size.width()), Qt::KeepAspectRatio);
        reader.setScaledSize(size);
    }
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    const QImage cover = image.scaled(160, 160, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap out(160, 160);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, 160, 160));
    p.setClipPath(clip);
    p.drawImage(QPointF((160 - cover.width()) / 2.0, (160 - cover.height()) / 2.0), cover);
    // Set after drawing, so the painting above works in plain pixels. The 160 pixel image then
    // measures 80 logical pixels, the size of the preview's photo label, and stays sharp on
    // high-density screens.
    out.setDevicePixelRatio(2);
    return out;
}

QLabel* authorPreviewText(const QString& text, const QString& style, Qt::Alignment align, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setAlignment(align | Qt::AlignTop);
    // The transparent background lets the paper painted by paintEvent() show through behind the
    // text.
    l->setStyleSheet(QStringLiteral("color:#3D2B1F;background:transparent;") + style);
    return l;
}

} // namespace

void AuthorPagePreview::rebuild()
{
    // A widget accepts no second layout while it still has one, so the old one has to go before
    // the new column is made. Deleting the direct children also removes the labels nested in the
    // text container. The first call, from the constructor, finds no layout and skips this.
    if (QLayout* old = layout()) {
        for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            delete w;
        delete old;
    }
    // The labels these pointed to have just been deleted. Several branches below create only some
    // of them, so leftovers would dangle and make showsHint() and the spacing checks wrong.
    m_hint = m_name = m_details = m_bio = m_photo = nullptr;
    m_photoSide.clear();
    const Project& project = m_book.project();
    m_texts = authorPageTexts(project, linkedAuthor(project, m_env));
    const std::optional<QString> photoFile = m_book.covers().authorPhotoImage();
    const QPixmap photo = photoFile ? authorPhotoCircle(*photoFile) : QPixmap();
    const bool hasPhoto = !photo.isNull();
    auto* column = new QVBoxLayout(this);
    if (m_texts.isEmpty() && !hasPhoto) {
        column->setContentsMargins(16, 16, 16, 16);
        m_hint = authorPreviewText(uiTexts(this).spAuthorPreviewEmpty(), QStringLiteral("font-size:12px;"),
                                   Qt::AlignHCenter, this);
        column->addWidget(m_hint);
        return;
    }
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(0);
    column->addWidget(authorPreviewText(m_texts.heading, QStringLiteral("font-size:16px;font-weight:700;"),
                                        Qt::AlignHCenter, this));
    const Qt::Alignment bioAlign = authorBioAlignment(m_bioAlign);
    const Qt::Alignment nameAlign = authorNameAlignment(m_bioAlign, m_photoPosition);

    auto* texts = new QWidget(this);
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(0);
    if (!m_texts.name.isEmpty()) {
        m_name = authorPreviewText(m_texts.name, QStringLiteral("font-size:14px;font-weight:700;"), nameAlign, texts);
        textColumn->addWidget(m_name);
    }
    if (!m_texts.details.isEmpty()) {
        // A gap is added only if something stands above it, so a missing name or detail line
        // leaves no blank strip at the top.
        if (m_name)
            textColumn->addSpacing(4);
        m_details = authorPreviewText(m_texts.details, QStringLiteral("font-size:11px;font-style:italic;"),
                                      nameAlign, texts);
        textColumn->addWidget(m_details);
    }
    if (!m_texts.bio.isEmpty()) {
        if (m_name || m_details)
            textColumn->addSpacing(8);
        m_bio = authorPreviewText(m_texts.bio, QStringLiteral("font-size:12px;"), bioAlign, texts);
        textColumn->addWidget(m_bio);
    }
    if (hasPhoto) {
        m_photo = new QLabel(this);
        m_photo->setObjectName(QStringLiteral("authorPreviewPhoto"));
        m_photo->setFixedSize(80, 80);
        m_photo->setPixmap(photo);
        m_photo->setScaledContents(true);
    }
    // Without a photo the position makes no difference: the texts take the full width and
    // m_photoSide stays empty. It is filled in only when a photo is really shown.
    if (m_photoPosition == QLatin1String("top") || !hasPhoto) {
        column->addSpacing(14);
        if (m_photo) {
            m_photoSide = QStringLiteral("top");
            column->addWidget(m_photo, 0, Qt::AlignHCenter);
            column->addSpacing(12);
        }
        column->addWidget(texts);
        return;
    }
    column->addSpacing(16);
    auto* row = new QHBoxLayout;
    row->setSpacing(18);
    const bool right = m_photoPosition == QLatin1String("right");
    m_photoSide = right ? QStringLiteral("right") : QStringLiteral("left");
    // The order of insertion decides the side, so the photo goes in either before or after the
    // texts. Any position other than "top" or "right" counts as left, and the stretch of 1 gives
    // the texts all the width the photo leaves.
    if (!right)
        row->addWidget(m_photo, 0, Qt::AlignVCenter);
    row->addWidget(texts, 1, Qt::AlignVCenter);
    if (right)
        row->addWidget(m_photo, 0, Qt::AlignVCenter);
    column->addLayout(row);
}

AuthorPageDialog::AuthorPageDialog(BookEditorProvider& book, const SpecialPagesEnv& env, QWidget* parent)
    : QDialog(parent), m_book(book)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    const Project& p = book.project();
    const bool locked = book.saving().isLocked();
    // Empty stored values are replaced by the defaults so that a segment is selected from the
    // start. Saving then stores these defaults explicitly, even if nothing was changed.
    m_position = p.authorPhotoPosition.isEmpty() ? QStringLiteral("left") : p.authorPhotoPosition;
    m_align = p.authorBioAlign.isEmpty() ? QStringLiteral("justify") : p.authorBioAlign;
    setWindowTitle(t.spAuthorPageTitle());
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(dialogHeading(t.spAuthorPageTitle(), this));

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setAlignment(Qt::AlignTop);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(0);
    scroll->setWidget(content);
    // This dialog places its scroll area in a ResizableDialogContent instead of using
    // spScrollingBody(), and so it makes no resize() call of its own.
    outer->addWidget(new ResizableDialogContent(QStringLiteral("dialog.authorPage"), scroll, env.prefs, 460, 560, 320,
                                                220, 1000, 900, this),
                     1);

    m_show = new QCheckBox(t.spAuthorPageShow(), content);
    m_show->setChecked(p.showAuthorPage);
    m_show->setEnabled(!locked);
    column->addWidget(m_show);
    column->addSpacing(16);
    column->addWidget(spLargeLabel(t.spAuthorPagePhotoPosition(), content));
    column->addSpacing(6);
    auto* position = new SegmentedChoice({{QStringLiteral("left"), t.spAuthorPagePhotoLeft(), {}, {}},
                                          {QStringLiteral("right"), t.spAuthorPagePhotoRight(), {}, {}},
                                          {QStringLiteral("top"), t.spAuthorPagePhotoTop(), {}, {}}},
                                         m_position, content);
    m_positions = position->buttons();
    connect(position, &SegmentedChoice::chosen, this, &AuthorPageDialog::choosePhotoPosition);
    column->addWidget(position);
    column->addSpacing(16);
    column->addWidget(spLargeLabel(t.spAuthorPageTextAlign(), content));
    column->addSpacing(6);
    auto* align = new SegmentedChoice({{QStringLiteral("left"), QStringLiteral("⇤"), {}, t.spAuthorAlignLeft()},
                                       {QStringLiteral("center"), QStringLiteral("↔"), {}, t.spAuthorAlignCenter()},
                                       {QStringLiteral("right"), QStringLiteral("⇥"), {}, t.spAuthorAlignRight()},
                                       {QStringLiteral("justify"), QStringLiteral("☰"), {}, t.spAuthorAlignJustify()}},
                                      m_align, content);
    m_aligns = align->buttons();
    connect(align, &SegmentedChoice::chosen, this, &AuthorPageDialog::chooseBioAlign);
    column->addWidget(align);
    for (QAbstractButton* b : m_positions + m_aligns)
        b->setEnabled(!locked);
    column->addSpacing(20);
    column->addWidget(spLargeLabel(t.spAuthorPagePreviewLabel(), content));
    column->addSpacing(6);
    // The preview starts from the same two values as the switches above. Later choices reach it
    // through setArrangement() without touching the book, so cancelling leaves the stored
    // arrangement as it was.
    m_preview = new AuthorPagePreview(book, env, m_align, m_position, content);
    column->addWidget(m_preview);
    column->addWidget(spDivider(28, content));
    column->addWidget(spLargeLabel(t.spPageAsImage(), content));
    column->addSpacing(8);
    column->addWidget(
        new SpecialPageImageControls(book, SpecialPageKind::author, t.spAuthorPageImageHint(), true, env.image, content));
    m_save = spDialogButtons(this, outer, locked, [this] { save(); });
}

void AuthorPageDialog::choosePhotoPosition(const QString& position)
{
    if (m_book.saving().isLocked())
        return;
    m_position = position;
    // setArrangement() replaces both values and rebuilds, so the unchanged alignment has to be
    // passed along with the new position.
    m_preview->setArrangement(m_align, m_position);
}

void AuthorPageDialog::chooseBioAlign(const QString& align)
{
    if (m_book.saving().isLocked())
        return;
    m_align = align;
    m_preview->setArrangement(m_align, m_position);
}

void AuthorPageDialog::save()
{
    if (m_book.saving().isLocked())
        return;
    BookDetailsUpdate update;
    update.showAuthorPage = m_show->isChecked();
    update.authorBioAlign = m_align;
    update.authorPhotoPosition = m_position;
    m_book.details().updateBookDetails(update);
    accept();
}

// ---------------------------------------------------------------- openers

namespace {

/// The dialogs are window-modal and store their own answer, so nothing waits
/// for them to close.
void openSpecialPageDialog(QDialog* dialog)
{
    // Nobody keeps a pointer to the dialog, so it deletes itself on closing; otherwise each opened
    // dialog would remain until its parent is destroyed. It must therefore be created with new.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace


// The environment is left unnamed because the imprint needs neither authors nor image handling;
// the parameter gives this opener the same signature as the two below.
void editImprint(QWidget* parent, BookEditorProvider& book, const SpecialPagesEnv&)
{
    openSpecialPageDialog(new ImprintDialog(book, parent));
}

void editDedication(QWidget* parent, BookEditorProvider& book, const SpecialPagesEnv& env)
{
    openSpecialPageDialog(new DedicationDialog(book, env, parent));
}

void editAuthorPage(QWidget* parent, BookEditorProvider& book, const SpecialPagesEnv& env)
{
    openSpecialPageDialog(new AuthorPageDialog(book, env, parent));
}

#include "moc_extra_page_dialogs.cpp"
