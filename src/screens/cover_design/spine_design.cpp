/*
 * Estimates how thick a book's spine is and lets the user design the spine in a dialog with a live
 * preview. The spinedesign helpers convert millimetres to preview pixels and carry the settings
 * from Project into SpineFields and on into a BookDetailsUpdate. The dialog edits only its own
 * SpineFields copy: a control writes into it and queues rebuild(), which replaces preview and
 * controls with new ones made from that copy. pickSpineColor opens a further dialog and answers
 * through a callback. editSpineLayout passes the copy to the book only after the dialog was
 * accepted, and reports the end through its future.
 */
#include "screens/cover_design/spine_design.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/settings_provider.h"
#include "records/tables.h"
#include "utils/cover_color.h"
#include "utils/spine_metrics.h"
#include "widgets/cover_color_editor.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

namespace spinedesign {

// A positive width stored in the project wins over any estimate; an unset, zero or negative one
// falls through to the page count. The result is in millimetres and, when estimated, at least 2.0.
double spineMm(const Project& project, const std::vector<Scene>& visibleScenes,
               const std::function<int(const Project&, const std::vector<Scene>&)>& pageCount)
{
    if (project.spineWidthMm && *project.spineWidthMm > 0)
        return double(*project.spineWidthMm);
    int pages = int(visibleScenes.size()) + 4;
    if (pageCount) {
        try {
            pages = pageCount(project, visibleScenes);
        } catch (...) {
            // The estimate must never fail: the scenes + 4 stand in.
            pages = int(visibleScenes.size()) + 4;
        }
    }
    // Two pages share a sheet, and an odd last page takes a whole one. With 33 scenes and no
    // pageCount, 37 pages give 19 sheets and 2.28 mm; 10 scenes give 7 sheets and 0.84 mm, which
    // is raised to 2.0. A negative page count is treated as 0.
    const int sheets = (std::max(0, pages) + 1) / 2;
    return std::max(2.0, sheets * 0.12);
}

// Accepts whole millimetres from 1 up, with blanks around them ignored. Empty text, "0", "2.5" and
// a number too large for qint64 all give nullopt, so a caller sees one single "no thickness" case.
std::optional<qint64> parseThickness(const QString& text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok || n < 1)
        return std::nullopt;
    return n;
}

// While the field is empty or holds "0", the preview is drawn 12 mm thick instead of vanishing.
// This is only a drawing default: it does not reach the book, and it is not the estimate of
// spineMm.
double previewThicknessMm(const QString& text)
{
    const std::optional<qint64> n = parseThickness(text);
    return n ? double(*n) : 12.0;
}

// Pixels per millimetre, chosen so that the page height fills the 460 px of the preview. A 230 mm
// high page gives 2.0. Without a usable height the result is 2.3, the scale of a 200 mm page.
double previewScale(const Project& project)
{
    const PageSizeMm page =
        sizeMm(enumFromName<PdfFormat>(project.pageFormat), project.customWidthMm, project.customHeightMm);
    return page.height > 0 ? 460.0 / page.height : 2.3;
}

// Converts millimetres to points for the size rule (12 mm is about 34 pt), then the resulting font
// size back to millimetres and on to pixels. A rule result of 12 pt at scale 2.3 becomes 4.23 mm
// and thus about 9.7 px.
double previewFontPx(double thicknessMm, double scale)
{
    // The size rule works on the spine's width in points.
    const double pt = spine::spineFontSizePt(thicknessMm * 72.0 / 25.4);
    return pt * 25.4 / 72.0 * scale;
}

SpineFields SpineFields::fromProject(const Project& p)
{
    SpineFields f;
    f.showTitle = p.spineShowTitle;
    f.showAuthor = p.spineShowAuthor;
    f.showPublisher = p.spineShowPublisher;
    f.titleAlign = p.spineTitleAlign;
    f.authorAlign = p.spineAuthorAlign;
    f.publisherAlign = p.spinePublisherAlign;
    // The thickness is kept as text because the input field may hold something that is not a
    // number yet, such as nothing at all. An unset width becomes the empty text.
    f.thickness = p.spineWidthMm ? QString::number(*p.spineWidthMm) : QString();
    f.coverColor = p.coverColor;
    f.textColor = p.spineTextColor;
    f.fontFamily = p.spineFontFamily;
    return f;
}

BookDetailsUpdate SpineFields::toUpdate() const
{
    BookDetailsUpdate u;
    u.spineShowTitle = showTitle;
    u.spineShowAuthor = showAuthor;
    u.spineShowPublisher = showPublisher;
    u.spineTitleAlign = titleAlign;
    u.spineAuthorAlign = authorAlign;
    u.spinePublisherAlign = publisherAlign;
    // The text becomes a number only here. Whatever parseThickness rejects goes into the update as
    // nullopt, so the preview's 12 mm are never stored by accident.
    u.spineWidthMm = parseThickness(thickness);
    u.coverColor = coverColor;
    u.spineTextColor = textColor;
    u.spineFontFamily = fontFamily;
    return u;
}

// A blank text colour means that the ink is derived from the background and therefore changes
// along with it. Once a text colour is set, it is used whatever the background is.
QString SpineFields::effectiveInk() const
{
    return textColor.trimmed().isEmpty() ? covercolor::readableInkFor(coverColor) : textColor;
}

} // namespace spinedesign

namespace {

// The label is made from the parsed colour and not from the raw text, so it also has something to
// show when the value is empty.
QString spineHexLabel(const QString& value)
{
    return colorwheel::hexOf(colorwheel::hsvOf(covercolor::coverColorOf(value)));
}

// One text on the spine. The align values "left" and "right" are recognised; paintEvent centres
// anything else.
struct SpinePart {
    QString text;
    QString align;
};

/// The spine as the printer will cut it, scaled to 460 px of page height.
class SpinePreviewView : public QWidget {
public:
    SpinePreviewView(double widthPx, QColor background, QColor ink, QFont font, QList<SpinePart> parts,
                     QWidget* parent)
        : QWidget(parent), m_background(background), m_ink(ink), m_font(font), m_parts(std::move(parts))
    {
        // 460 px must match the height that previewScale works with, otherwise width and font size
        // would no longer fit the page. The width is rounded, 27.6 px to 28, and kept at 1 px or
        // more.
        setFixedSize(std::max(1, int(std::lround(widthPx))), 460);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), m_background);
        p.setPen(palette().color(QPalette::Mid));
        // An outline drawn with a one pixel pen reaches one pixel past the rectangle's size, so it
        // is shrunk to keep the right and bottom edges inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        // The clip is set before the turn because it is given in the widget's own upright
        // coordinates.
        p.setClipRect(rect());
        // A quarter turn clockwise: the text runs from the top of the spine down.
        p.translate(width(), 0);
        p.rotate(90);
        // After the turn, x runs down the spine and y from its right edge to the left. The strip
        // therefore swaps the sides: its width is the widget's height of 460 px, and its origin is
        // the top right corner.
        const QRectF strip(0, 0, height(), width());
        const double inset = 18.4;
        p.setFont(m_font);
        p.setPen(m_ink);
        const QFontMetricsF fm(m_font);
        for (const SpinePart& part : m_parts) {
            // Text is cut with an ellipsis to what remains between both insets, 460 - 2 * 18.4 =
            // 423.2 px. This holds for centred text too, although its box below spans the full
            // strip.
            const QString line = fm.elidedText(part.text, Qt::ElideRight, strip.width() - 2 * inset);
            Qt::Alignment a = Qt::AlignVCenter;
            QRectF box = strip;
            // "left" means the top of the spine and "right" its bottom, since the text runs
            // downwards. Only the side the text rests against needs the inset; the elision above
            // already keeps the other end clear.
            if (part.align == QLatin1String("left")) {
                a |= Qt::AlignLeft;
                box.adjust(inset, 0, 0, 0);
            } else if (part.align == QLatin1String("right")) {
                a |= Qt::AlignRight;
                box.adjust(0, 0, -inset, 0);
            } else {
                a |= Qt::AlignHCenter;
            }
            p.drawText(box, int(a), line);
        }
    }

private:
    QColor m_background;
    QColor m_ink;
    QFont m_font;
    QList<SpinePart> m_parts;
};

QLabel* spineMuted(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    QFont f = l->font();
    f = uifont::scaled(f, 0.9);
    l->setFont(f);
    // A palette role instead of a fixed colour lets the muted text follow the palette in use.
    l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

QLabel* spineLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QFrame* spineDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// Returns at once; the answer comes later through picked, when the dialog finishes: the chosen hex
// text after saving, nullopt after cancelling.
void pickSpineColor(QWidget* parent, const QString& colorHex, const QString& title,
                    const std::optional<QString>& coverImage, SpineColorAnswer picked)
{
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialog);
    // Shared by the two handlers below: the editor's signal writes it, the finished handler reads
    // it. It starts with the given colour, so saving without a change hands that colour back.
    auto latest = std::make_shared<QString>(colorHex);
    auto* editor = new CoverColorEditor(colorHex, coverImage, dialog);
    QObject::connect(editor, &CoverColorEditor::colorChanged, dialog, [latest](const QString& hex) { *latest = hex; });
    editor->setFixedWidth(460);
    column->addWidget(editor);
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : dialog);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(t.designCancel(), QDialogButtonBox::RejectRole);
    QPushButton* save = buttons->addButton(t.designSave(), QDialogButtonBox::AcceptRole);
    save->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    // The parent is the context object, so the connection ends with it. Callers rely on this,
    // because their callbacks capture the parent dialog's this.
    QObject::connect(dialog, &QDialog::finished, parent ? static_cast<QObject*>(parent) : dialog,
                     [latest, picked = std::move(picked)](int code) {
                         picked(code == QDialog::Accepted ? std::optional<QString>(*latest) : std::nullopt);
                     });
    dialog->open();
}

// Takes a copy of the project's spine settings, so cancelling needs no undo. The book is held by
// reference and has to outlive the dialog.
SpineDesignDialog::SpineDesignDialog(BookEditorProvider& book, const CoverDesignEnv& env, QWidget* parent)
    : QDialog(parent), m_book(book), m_env(env), m_fields(spinedesign::SpineFields::fromProject(book.project()))
{
    // Without settings the publisher stays empty, and the spine and its switch treat it like a
    // missing name.
    if (env.settings)
        m_publisher = env.settings->imprint().publisherName.trimmed();
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(t.spineDialogTitle());
    auto* outer = new QVBoxLayout(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_controls = new QWidget(m_scroll);
    m_scroll->setWidget(m_controls);
    outer->addWidget(m_scroll, 1);
    auto* buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(t.designCancel(), QDialogButtonBox::RejectRole);
    m_save = buttons->addButton(t.designSave(), QDialogButtonBox::AcceptRole);
    m_save->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
    const QWidget* window = parent ? parent->window() : nullptr;
    // Without a parent window, or with one at least 600 px wide, the dialog opens 720 px wide;
    // otherwise it is 500 px. rebuild() uses similar limits to choose its arrangement.
    const int width = !window || window->width() >= 600 ? 680 : 460;
    resize(width + 40, 640);
    // Has to come last: rebuild() uses the scroll area, the controls widget and both buttons
    // created above.
    rebuild();
}

QList<QPushButton*> SpineDesignDialog::colorButtons() const
{
    return m_controls->findChildren<QPushButton*>();
}

// Replaces preview and controls completely with new ones made from m_fields and the book. Handlers
// of the controls must not call it directly but go through the queued call in buildControls, since
// it disposes of the very widget whose signal is being handled.
void SpineDesignDialog::rebuild()
{
    // Every change rebuilds the controls at once, like the preview.
    QWidget* focus = focusWidget();
    const bool thicknessFocused = focus && focus->objectName() == QLatin1String("spineThickness");
    // The new controls take the place of the old ones: the view stays where
    // the author was, not at the top under the pointer.
    const int scrolledTo = m_scroll->verticalScrollBar()->value();
    // Only direct children are visited because the widgets below them go with them. Deletion waits
    // for the event loop, so the old controls are hidden to disappear from view right away.
    for (QWidget* w : m_controls->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        w->hide();
        w->deleteLater();
    }
    // A widget accepts no second layout while it has one, so the old one must go before the new
    // root is created. Deleting a layout leaves its widgets alone, which is why they are handled
    // separately above.
    delete m_controls->layout();
    const AppLocalizations& t = uiTexts(this);
    // Preview and controls stand side by side when the dialog is at least 640 px wide, when it has
    // no parent, or when the parent's window is at least 600 px wide. Otherwise the preview goes
    // on top.
    const bool wide = width() >= 600 + 40 || !parentWidget() || parentWidget()->window()->width() >= 600;
    auto* root = wide ? static_cast<QBoxLayout*>(new QHBoxLayout(m_controls))
                      : static_cast<QBoxLayout*>(new QVBoxLayout(m_controls));
    root->setSpacing(24);

    // Preview.
    const Project& p = m_book.project();
    const double scale = spinedesign::previewScale(p);
    const double thickness = spinedesign::previewThicknessMm(m_fields.thickness);
    QList<SpinePart> parts;
    // Texts come from the book, while switches and alignments come from the unsaved copy. A blank
    // text adds no part, even with its switch on.
    if (m_fields.showTitle && !p.title.trimmed().isEmpty())
        parts << SpinePart{p.title.trimmed(), m_fields.titleAlign};
    if (m_fields.showAuthor && !p.author.trimmed().isEmpty())
        parts << SpinePart{p.author.trimmed(), m_fields.authorAlign};
    if (m_fields.showPublisher && !m_publisher.isEmpty())
        parts << SpinePart{m_publisher, m_fields.publisherAlign};
    // A blank spine font means that the spine uses the font of the book itself.
    const BookFont font = enumFromName<BookFont>(m_fields.fontFamily.trimmed().isEmpty() ? p.fontFamily
                                                                                          : m_fields.fontFamily);
    QFont previewFont(family(font));
    // A font's pixel size must be greater than zero, so very thin spines are held at 1 px.
    previewFont.setPixelSize(std::max(1, int(std::lround(spinedesign::previewFontPx(thickness, scale)))));
    auto* previewColumn = new QVBoxLayout;
    previewColumn->addWidget(new QLabel(t.spinePreviewLabel(), m_controls), 0, wide ? Qt::AlignLeft : Qt::AlignHCenter);
    m_preview = new SpinePreviewView(thickness * scale, covercolor::coverColorOf(m_fields.coverColor),
                                     covercolor::coverColorOf(m_fields.effectiveInk()), previewFont, parts, m_controls);
    m_preview->setObjectName(QStringLiteral("spinePreview"));
    previewColumn->addWidget(m_preview, 0, Qt::AlignHCenter);
    previewColumn->addStretch();
    root->addLayout(previewColumn);

    auto* column = new QVBoxLayout;
    buildControls(column);
    root->addLayout(column, 1);

    if (thicknessFocused)
        if (auto* field = m_controls->findChild<QLineEdit*>(QStringLiteral("spineThickness"))) {
            field->setFocus();
            field->setCursorPosition(field->text().size());
        }
    // Lay the new controls out now, so the scroll range is theirs before the
    // position is put back.
    root->activate();
    QCoreApplication::sendPostedEvents(m_controls, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(m_scroll, QEvent::LayoutRequest);
    // The scroll bar limits the value to its new range. If the controls got shorter, for instance
    // because an alignment row went away, the view ends at the new bottom.
    m_scroll->verticalScrollBar()->setValue(scrolledTo);
    // The button box keeps its buttons in the order it shows them.
    if (m_cancel->nextInFocusChain() == m_save)
        tabAfter(m_controls, {m_cancel, m_save});
    else
        tabAfter(m_controls, {m_save, m_cancel});
}

// Builds the swatch with its hex label and puts the given buttons below. The buttons arrive
// without a parent; the box takes them over, so they are deleted with it at the next rebuild.
QWidget* SpineDesignDialog::colorRow(const QString& hex, QList<QPushButton*> buttons)
{
    auto* box = new QWidget(m_controls);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    auto* swatch = new QLabel(box);
    swatch->setFixedSize(40, 40);
    // The style sheet gets the name of the parsed colour, because the raw text may be empty and
    // would then leave the rule without a value.
    swatch->setStyleSheet(QStringLiteral("background:%1; border:1px solid palette(mid); border-radius:10px;")
                              .arg(covercolor::coverColorOf(hex).name()));
    auto* code = new QLabel(spineHexLabel(hex), box);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    mono.setPixelSize(14);
    code->setFont(mono);
    top->addWidget(swatch);
    top->addWidget(code);
    top->addStretch();
    column->addLayout(top);
    auto* row = new QHBoxLayout;
    for (QPushButton* b : buttons) {
        b->setParent(box);
        row->addWidget(b);
    }
    row->addStretch();
    column->addLayout(row);
    return box;
}

// Fills the column from m_fields and connects each control to write its change back there and then
// request a rebuild.
void SpineDesignDialog::buildControls(QVBoxLayout* column)
{
    const AppLocalizations& t = uiTexts(this);
    const Project& p = m_book.project();
    QPointer<SpineDesignDialog> self(this);
    // Queuing lets the signal that reports the change finish before rebuild() removes its sender.
    // The call is posted to the application object, which outlives the dialog, so the QPointer
    // check is what drops it once the dialog is gone.
    auto later = [self] {
        QMetaObject::invokeMethod(
            qApp, [self] { if (self) self->rebuild(); }, Qt::QueuedConnection);
    };

    if (m_book.saving().isLocked()) {
        auto* locked = new QLabel(t.designBookLocked(), m_controls);
        locked->setWordWrap(true);
        locked->setObjectName(QStringLiteral("designLocked"));
        locked->setStyleSheet(QStringLiteral("color:#B3261E; font-weight:600;"));
        column->addWidget(locked);
    }
    column->addWidget(spineMuted(t.spineHint(), m_controls));

    // The click handlers keep a reference to value long after this lambda has returned. Pass only
    // members of m_fields, which live as long as the dialog, and never a local variable.
    auto alignRow = [this, later, &t](QString& value) {
        auto* row = new QWidget(m_controls);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(16, 0, 0, 0);
        h->setSpacing(0);
        const QList<std::pair<QString, QString>> parts{{QStringLiteral("left"), t.designAlignLeft()},
                                                       {QStringLiteral("center"), t.designAlignCenter()},
                                                       {QStringLiteral("right"), t.designAlignRight()}};
        for (const auto& [key, label] : parts) {
            auto* b = new QPushButton(label, row);
            b->setCheckable(true);
            // The buttons are not exclusive among themselves; the comparison with value decides
            // which one is down. Clicking the active one releases it for a moment, and the rebuild
            // then shows it pressed again. A value other than the three keys leaves all of them
            // up.
            b->setChecked(value == key);
            connect(b, &QPushButton::clicked, this, [&value, key = key, later] {
                value = key;
                later();
            });
            h->addWidget(b);
        }
        h->addStretch();
        return row;
    };
    // Like alignRow, it keeps references to its arguments, so flag and align must be members of
    // m_fields.
    auto toggleRow = [this, column, later, alignRow](const QString& title, const QString& subtitle, bool& flag,
                                                       QString& align, const QString& name) {
        auto* box = new QCheckBox(title, m_controls);
        box->setObjectName(name);
        // Set before the signal is connected. The other way round, a switch that is on would
        // request a rebuild while being built, and that rebuild would request the next one without
        // end.
        box->setChecked(flag);
        connect(box, &QCheckBox::toggled, this, [&flag, later](bool on) {
            flag = on;
            later();
        });
        column->addWidget(box);
        auto* sub = spineMuted(subtitle, m_controls);
        sub->setContentsMargins(24, 0, 0, 0);
        column->addWidget(sub);
        // The alignment row exists only while the switch is on. The chosen alignment stays in
        // m_fields meanwhile and is back when the switch is turned on again.
        if (flag)
            column->addWidget(alignRow(align));
    };
    toggleRow(t.spineTitleSwitch(), p.title.trimmed().isEmpty() ? t.spineNoTitle() : p.title.trimmed(),
              m_fields.showTitle, m_fields.titleAlign, QStringLiteral("spineShowTitle"));
    toggleRow(t.spineAuthorSwitch(), p.author.trimmed().isEmpty() ? t.spineNoAuthor() : p.author.trimmed(),
              m_fields.showAuthor, m_fields.authorAlign, QStringLiteral("spineShowAuthor"));
    toggleRow(t.spinePublisherSwitch(), m_publisher.isEmpty() ? t.spineNoPublisher() : m_publisher,
              m_fields.showPublisher, m_fields.publisherAlign, QStringLiteral("spineShowPublisher"));

    column->addWidget(spineDivider(m_controls));
    column->addWidget(spineLabel(t.spineThicknessLabel(), m_controls));
    auto* thicknessRow = new QHBoxLayout;
    auto* field = new QLineEdit(m_fields.thickness, m_controls);
    field->setObjectName(QStringLiteral("spineThickness"));
    // Lets through digits and the empty text. "0" and very long numbers also pass here and are
    // sorted out by parseThickness.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
    // textEdited reports the user's typing only. The raw text is stored, so the preview follows
    // each key: typing 15 shows a 1 mm spine first and then a 15 mm one.
    connect(field, &QLineEdit::textEdited, this, [this, later](const QString& text) {
        m_fields.thickness = text;
        later();
    });
    thicknessRow->addWidget(field, 1);
    thicknessRow->addWidget(new QLabel(t.spineThicknessUnit(), m_controls));
    column->addLayout(thicknessRow);
    column->addWidget(spineMuted(t.spineThicknessHelp(), m_controls));

    column->addWidget(spineDivider(m_controls));
    column->addWidget(spineLabel(t.spineBackgroundLabel(), m_controls));
    column->addWidget(spineMuted(t.spineBackgroundHint(), m_controls));
    QList<QPushButton*> backgroundButtons;
    auto* pickBackground = new QPushButton(QStringLiteral("🎨 ") + t.designColorPick());
    pickBackground->setObjectName(QStringLiteral("spinePickBackground"));
    connect(pickBackground, &QPushButton::clicked, this, [this, later] {
        const QString title = uiTexts(this).spineBackgroundColorTitle();
        pickSpineColor(this, m_fields.coverColor, title, m_book.covers().coverImage(), [this, later](std::optional<QString> picked) {
            // nullopt means the picker was cancelled, and then neither the colour nor the controls
            // change.
            if (picked) {
                m_fields.coverColor = *picked;
                later();
            }
        });
    });
    backgroundButtons << pickBackground;
    // Resetting is offered only while a colour is set, since it does nothing more than clear the
    // text.
    if (!m_fields.coverColor.trimmed().isEmpty()) {
        auto* reset = new QPushButton(t.designColorReset());
        reset->setObjectName(QStringLiteral("spineResetBackground"));
        reset->setFlat(true);
        connect(reset, &QPushButton::clicked, this, [this, later] {
            m_fields.coverColor.clear();
            later();
        });
        backgroundButtons << reset;
    }
    column->addWidget(colorRow(m_fields.coverColor, backgroundButtons));

    column->addWidget(spineDivider(m_controls));
    column->addWidget(spineLabel(t.spineTextColorLabel(), m_controls));
    column->addWidget(spineMuted(t.spineTextColorHint(), m_controls));
    QList<QPushButton*> inkButtons;
    auto* autoInk = new QPushButton(QStringLiteral("✨ ") + t.spineAutoInk());
    autoInk->setObjectName(QStringLiteral("spineAutoInk"));
    connect(autoInk, &QPushButton::clicked, this, [this, later] {
        // Stores the readable colour as a fixed choice, so it stays when the background changes
        // later. Resetting clears the text instead, and effectiveInk then derives the ink anew for
        // each background.
        m_fields.textColor = covercolor::readableInkFor(m_fields.coverColor);
        later();
    });
    inkButtons << autoInk;
    auto* pickInk = new QPushButton(QStringLiteral("🎨 ") + t.designColorPick());
    pickInk->setObjectName(QStringLiteral("spinePickInk"));
    connect(pickInk, &QPushButton::clicked, this, [this, later] {
        // The picker starts with the ink that is visible now, even if it is only derived. Saving
        // there without a change turns that derived ink into a fixed one.
        pickSpineColor(this, m_fields.effectiveInk(), uiTexts(this).spineTextColorLabel(), std::nullopt,
                       [this, later](std::optional<QString> picked) {
                           if (picked) {
                               m_fields.textColor = *picked;
                               later();
                           }
                       });
    });
    inkButtons << pickInk;
    if (!m_fields.textColor.trimmed().isEmpty()) {
        auto* reset = new QPushButton(t.designColorReset());
        reset->setObjectName(QStringLiteral("spineResetInk"));
        reset->setFlat(true);
        connect(reset, &QPushButton::clicked, this, [this, later] {
            m_fields.textColor.clear();
            later();
        });
        inkButtons << reset;
    }
    column->addWidget(colorRow(m_fields.effectiveInk(), inkButtons));

    column->addWidget(spineDivider(m_controls));
    column->addWidget(spineLabel(t.spineFontLabel(), m_controls));
    auto* fonts = new QComboBox(m_controls);
    fonts->setObjectName(QStringLiteral("spineFont"));
    // The entry for the book's own font carries an empty name, the same value that a blank
    // fontFamily stands for in rebuild().
    fonts->addItem(t.spineFontDefault(), QString());
    for (BookFont f : enumValues<BookFont>()) {
        fonts->addItem(label(f), enumName(f));
        fonts->setItemData(fonts->count() - 1, QFont(family(f)), Qt::FontRole);
    }
    const int current = fonts->findData(m_fields.fontFamily.trimmed());
    // A font name that is not in the list shows the first entry, but m_fields keeps the name until
    // the user picks something.
    fonts->setCurrentIndex(current < 0 ? 0 : current);
    // activated fires for the user's choice only, so setting the current index above causes no
    // rebuild.
    connect(fonts, &QComboBox::activated, this, [this, fonts, later](int index) {
        m_fields.fontFamily = fonts->itemData(index).toString();
        later();
    });
    column->addWidget(fonts);
    column->addStretch();
}

// Opens the dialog and returns immediately. The book is captured by address and must live until
// the dialog has finished.
QFuture<void> editSpineLayout(QWidget* parent, BookEditorProvider& book, const CoverDesignEnv& env)
{
    auto* dialog = new SpineDesignDialog(book, env, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Ends once the dialog has closed and, after "Speichern", the book holds the spine.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> out = promise->future();
    QObject::connect(dialog, &QDialog::finished, parent ? static_cast<QObject*>(parent) : dialog,
                     [dialog, target = &book, promise](int code) {
                         // Cancelling completes the future normally without touching the book, so
                         // the caller cannot tell it from a successful save by the future alone.
                         if (code != QDialog::Accepted) {
                             promise->finish();
                             return;
                         }
                         // The fields are read while the dialog still exists; its deletion on
                         // close comes after this signal. Taking the future as parameter makes the
                         // continuation run after a failed save as well.
                         target->details().updateBookDetails(dialog->fields().toUpdate()).then([promise](QFuture<void> stored) {
                             try {
                                 // Waits for nothing, as the future is already finished, but
                                 // rethrows the error of a failed save. That error is passed on to
                                 // the caller's future, which still needs finish() afterwards.
                                 stored.waitForFinished();
                             } catch (...) {
                                 promise->setException(std::current_exception());
                             }
                             promise->finish();
                         });
                     });
    dialog->open();
    return out;
}

#include "moc_spine_design.cpp"
