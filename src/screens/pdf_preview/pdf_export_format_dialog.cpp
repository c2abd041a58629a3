/*
 * Lets the author pick what a PDF export covers, its paper format and its print margins, and hands
 * the answer back as a future. A state struct built from the project holds the values; controls
 * call a setter that edits it, and `refresh` then brings the widgets in line with it. The two
 * margin steppers keep a value of their own and report changes by signal. Formats live in the
 * state as a dialog key plus a landscape flag and become a `PdfFormat` name only when the choice
 * is composed. Accepting stores the choice before the dialog finishes, because the finish handler
 * reads it.
 */
#include "screens/pdf_preview/pdf_export_format_dialog.h"

#include "l10n/app_localizations.h"
#include "models/book_setup.h"
#include "records/tables.h"
#include "screens/pdf_preview/print_margin_guide.h"
#include "theme/material_icons.h"
#include "widgets/flow_layout.h"
#include "widgets/segmented_choice.h"
#include "widgets/widget_texts.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Ties a dialog key to its page formats. A format with one orientation repeats the same value in
// both columns, so a lookup by either column works for every row. The row order is also the chip
// order.
struct ExportFormatRow {
    const char* key;
    PdfFormat portrait;
    PdfFormat landscape;
};

// The chips in their order with the formats they stand for.
constexpr ExportFormatRow kExportFormatRows[] = {
    {"a4", PdfFormat::a4, PdfFormat::a4Landscape},
    {"a5", PdfFormat::a5, PdfFormat::a5Landscape},
    {"a6", PdfFormat::a6, PdfFormat::a6Landscape},
    {"square", PdfFormat::square, PdfFormat::square},
    {"kinderbuch", PdfFormat::childrensBook, PdfFormat::childrensBook},
    {"lulu75", PdfFormat::luluSquare75, PdfFormat::luluSquare75},
    {"lulu85", PdfFormat::luluSquare85, PdfFormat::luluSquare85},
    {"lulu97", PdfFormat::luluLandscape9x7, PdfFormat::luluLandscape9x7},
    {"lulu1185", PdfFormat::luluLandscape11x85, PdfFormat::luluLandscape11x85},
    {"epubli205", PdfFormat::epubliSquare, PdfFormat::epubliSquare},
    {"custom", PdfFormat::custom, PdfFormat::custom},
};

// Returns a pointer into the constant table, so it stays valid and is not owned by the caller.
// Null means the key is unknown, which callers use as their validity test.
const ExportFormatRow* exportFormatRowOf(const QString& key)
{
    for (const ExportFormatRow& row : kExportFormatRows)
        if (key == QLatin1String(row.key))
            return &row;
    return nullptr;
}

// Names the keys whose table rows differ between portrait and landscape. A new row with two
// distinct formats must be added here too, or its landscape value can't be composed.
bool isAFormatKey(const QString& key)
{
    return key == u"a4" || key == u"a5" || key == u"a6";
}

// Keep this in step with the table: a key without a branch here gets the label of the custom size.
QString exportChipLabel(const QString& key, const AppLocalizations& l)
{
    if (key == u"a4")
        return QStringLiteral("A4");
    if (key == u"a5")
        return QStringLiteral("A5");
    if (key == u"a6")
        return QStringLiteral("A6");
    if (key == u"square")
        return l.pdfFormatChipSquare();
    if (key == u"kinderbuch")
        return l.pdfFormatChipChildrensBook();
    if (key == u"lulu75")
        return l.pdfFormatChipLulu75();
    if (key == u"lulu85")
        return l.pdfFormatChipLulu85();
    if (key == u"lulu97")
        return l.pdfFormatChipLulu97();
    if (key == u"lulu1185")
        return l.pdfFormatChipLulu1185();
    if (key == u"epubli205")
        return l.pdfFormatChipEpubli();
    return l.pdfFormatChipCustom();
}

// NaN needs its own test because `std::clamp` compares with `<`, which is false for NaN, and would
// hand it back unchanged. Examples: -2 gives 0, 3.5 stays 3.5 and 72 gives 50.
double clampExportMargin(double mm)
{
    if (!(mm == mm)) // NaN from a damaged row
        return kExportMarginMin;
    return std::clamp(mm, kExportMarginMin, kExportMarginMax);
}

// These strings are the segment values the dialog's constructor gives to the target control, so
// both places must use the same spelling.
QString exportTargetValue(PdfExportTarget t)
{
    switch (t) {
    case PdfExportTarget::interior:
        return QStringLiteral("interior");
    case PdfExportTarget::cover:
        return QStringLiteral("cover");
    case PdfExportTarget::both:
        // Leaves the switch so that the return below serves this value and the function returns on
        // every path.
        break;
    }
    return QStringLiteral("both");
}

// Inverse of `exportTargetValue`; a string it doesn't know reads as both.
PdfExportTarget exportTargetOf(const QString& value)
{
    if (value == u"interior")
        return PdfExportTarget::interior;
    if (value == u"cover")
        return PdfExportTarget::cover;
    return PdfExportTarget::both;
}

QLabel* exportSectionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

// Without a size label the separator is dropped as well.
QString PdfFormatChip::text() const { return sizeLabel.isEmpty() ? label : label + QStringLiteral(" · ") + sizeLabel; }

QList<PdfFormatChip> pdfFormatChips()
{
    const AppLocalizations& l = uiTexts(nullptr);
    QList<PdfFormatChip> out;
    for (const ExportFormatRow& row : kExportFormatRows) {
        const QString key = QString::fromLatin1(row.key);
        // The size shown is that of the portrait format and stays so when landscape is chosen,
        // since the chips are built once. The custom format gets no size label.
        out.append({key, exportChipLabel(key, l),
                    row.portrait == PdfFormat::custom ? QString() : sizeLabelCm(row.portrait)});
    }
    return out;
}

// Matches either column, so both orientations of an A format lead to the same key. The orientation
// is lost here and has to be read from the format itself, as `fromProject` does.
QString pdfFormatKeyOf(const QString& formatName)
{
    const PdfFormat format = enumFromName<PdfFormat>(formatName);
    for (const ExportFormatRow& row : kExportFormatRows)
        if (row.portrait == format || row.landscape == format)
            return QString::fromLatin1(row.key);
    return QStringLiteral("square");
}

// Splits the stored format into key and flag: "a5Landscape" becomes key "a5" with landscape on,
// and `compose` joins them again. The target is not read from the project; it starts as interior
// each time.
PdfExportFormatState PdfExportFormatState::fromProject(const Project& project)
{
    PdfExportFormatState s;
    const PdfFormat format = enumFromName<PdfFormat>(project.pageFormat);
    s.formatKey = pdfFormatKeyOf(enumName(format));
    // Only the A formats set the flag. The other wide formats have a single row value, so for them
    // the flag stays off and orientation plays no part.
    s.landscape = format == PdfFormat::a4Landscape || format == PdfFormat::a5Landscape
                  || format == PdfFormat::a6Landscape;
    s.target = PdfExportTarget::interior;
    s.bleedActive = project.bleedMarginActive;
    // A margin stored elsewhere may lie outside what the steppers offer.
    s.bleedMm = clampExportMargin(project.bleedMarginMm);
    s.coverBleedMm = clampExportMargin(project.coverBleedMarginMm);
    return s;
}

// Landscape counts only for A keys. With the flag on, going from "a4" to "square" gives the square
// format, and going on to "a5" gives a5Landscape, because the flag was kept meanwhile. An unknown
// key falls back to square.
QString PdfExportFormatState::compose() const
{
    const ExportFormatRow* row = exportFormatRowOf(formatKey);
    if (!row)
        return enumName(PdfFormat::square);
    return enumName(isAFormatKey(formatKey) && landscape ? row->landscape : row->portrait);
}

bool PdfExportFormatState::orientationEnabled() const { return isAFormatKey(formatKey); }

// Copies every field whatever the target or switch says: a cover export still carries a format
// name, and the margins are filled in even when the margin is off. Readers must look at the target
// and the active flag first.
PdfExportChoice PdfExportFormatState::choice() const
{
    return {target, compose(), bleedActive, bleedMm, coverBleedMm};
}

// The start value is clamped without a signal, so the owner's copy matches only if it was already
// in range, as `fromProject` makes it.
ExportMarginStepper::ExportMarginStepper(const QString& label, double value, QWidget* parent)
    : QWidget(parent), m_value(clampExportMargin(value))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* text = new QLabel(label, this);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    auto* minus = new QToolButton(this);
    minus->setObjectName(QStringLiteral("stepperMinus"));
    // A tool button shows only its icon by default; the text appears if there is no icon.
    minus->setText(QStringLiteral("−"));
    minus->setIcon(materialicons::icon(QStringLiteral("remove"), uicolor::text(this)));
    minus->setAutoRaise(true);
    m_minus = minus;
    m_shown = new QLabel(this);
    // A fixed width keeps the buttons from shifting as the number gains or loses digits.
    m_shown->setFixedWidth(44);
    m_shown->setAlignment(Qt::AlignCenter);
    auto* plus = new QToolButton(this);
    plus->setObjectName(QStringLiteral("stepperPlus"));
    plus->setText(QStringLiteral("+"));
    plus->setIcon(materialicons::icon(QStringLiteral("add"), uicolor::text(this)));
    plus->setAutoRaise(true);
    m_plus = plus;
    row->addWidget(minus);
    row->addWidget(m_shown);
    row->addWidget(plus);
    connect(minus, &QToolButton::clicked, this, [this] { setValue(m_value - kExportMarginStep); });
    connect(plus, &QToolButton::clicked, this, [this] { setValue(m_value + kExportMarginStep); });
    refresh();
}

// Clamping comes before the comparison, so a step past a limit changes nothing and emits nothing:
// at 50, plus asks for 50.5, which clamps back to 50. Steps start from the current value and are
// not rounded to a grid: 49.8 goes up to 50, and then down to 49.5.
void ExportMarginStepper::setValue(double value)
{
    const double next = clampExportMargin(value);
    if (next == m_value)
        return;
    m_value = next;
    refresh();
    emit valueChanged(m_value);
}

QString ExportMarginStepper::shownText() const { return formatMm(m_value); }

// A button is disabled at its limit, so the reachable range can be seen. Needs both buttons and
// the label to exist, hence the call at the end of the constructor.
void ExportMarginStepper::refresh()
{
    m_shown->setText(shownText());
    m_minus->setEnabled(m_value > kExportMarginMin);
    m_plus->setEnabled(m_value < kExportMarginMax);
}

// Builds all the widgets from the initial state, then calls `refresh` once. Since `refresh` uses
// nearly every control without null checks, nothing may trigger it before the last of them is
// created.
PdfExportFormatDialog::PdfExportFormatDialog(const PdfExportFormatState& initial, QWidget* parent)
    : QDialog(parent), m_state(initial)
{
    setObjectName(QStringLiteral("pdfExportFormatDialog"));
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(l.pdfFormatTitle());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Has no parent yet; the scroll area takes ownership in `setWidget`, which comes after the
    // layout is filled.
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 16, 20, 12);
    col->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    auto* pdfIcon = new QLabel(body);
    pdfIcon->setPixmap(materialicons::pixmap(QStringLiteral("picture_as_pdf"), uicolor::primary(this), 24));
    titleRow->addWidget(pdfIcon);
    titleRow->addWidget(dialogHeading(l.pdfFormatTitle(), body), 1);
    col->addLayout(titleRow);

    col->addWidget(exportSectionLabel(l.pdfFormatWhat(), body));
    m_target = new SegmentedChoice({{QStringLiteral("interior"), l.pdfFormatInterior(), {}, {}},
                                    {QStringLiteral("cover"), l.pdfFormatCover(), {}, {}},
                                    {QStringLiteral("both"), l.pdfFormatBoth(), {}, {}}},
                                   exportTargetValue(m_state.target), body);
    connect(m_target, &SegmentedChoice::chosen, this, [this](const QString& v) { chooseTarget(exportTargetOf(v)); });
    col->addWidget(m_target, 0, Qt::AlignLeft);

    m_formatSection = new QWidget(body);
    auto* formatCol = new QVBoxLayout(m_formatSection);
    formatCol->setContentsMargins(0, 4, 0, 0);
    formatCol->setSpacing(8);
    formatCol->addWidget(exportSectionLabel(l.pdfFormatPaper(), m_formatSection));
    auto* chipHost = new QWidget(m_formatSection);
    auto* chips = new FlowLayout(chipHost, 8);
    for (const PdfFormatChip& c : pdfFormatChips()) {
        auto* chip = new QPushButton(c.text(), chipHost);
        chip->setObjectName(QStringLiteral("formatChip_") + c.key);
        chip->setCheckable(true);
        chip->setProperty("formatKey", c.key);
        // Uses `clicked`, not `toggled`, so that the `setChecked` calls in `refresh` don't come
        // back here as choices. The key is captured by value because the loop variable is gone by
        // the time of a click.
        connect(chip, &QPushButton::clicked, this, [this, key = c.key] { chooseFormat(key); });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    formatCol->addWidget(chipHost);
    formatCol->addWidget(exportSectionLabel(l.pdfFormatOrientation(), m_formatSection));
    m_orientation = new SegmentedChoice(
        {{QStringLiteral("portrait"), l.pdfFormatPortrait(),
          materialicons::icon(QStringLiteral("crop_portrait"), uicolor::text(this)), {}},
         {QStringLiteral("landscape"), l.pdfFormatLandscape(),
          materialicons::icon(QStringLiteral("crop_landscape"), uicolor::text(this)), {}}},
        m_state.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"), m_formatSection);
    connect(m_orientation, &SegmentedChoice::chosen, this,
            [this](const QString& v) { chooseLandscape(v == u"landscape"); });
    formatCol->addWidget(m_orientation, 0, Qt::AlignLeft);
    col->addWidget(m_formatSection);

    auto* divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    col->addWidget(divider);

    auto* switchRow = new QHBoxLayout;
    auto* switchTexts = new QVBoxLayout;
    switchTexts->setSpacing(2);
    auto* switchTitle = new QHBoxLayout;
    switchTitle->setSpacing(2);
    switchTitle->addWidget(exportSectionLabel(l.pdfFormatBleed(), body));
    switchTitle->addWidget(new PrintMarginHelpButton(body));
    switchTitle->addStretch(1);
    switchTexts->addLayout(switchTitle);
    auto* hint = new QLabel(l.pdfFormatBleedHint(), body);
    hint->setWordWrap(true);
    QPalette hp = hint->palette();
    hp.setColor(QPalette::WindowText, uicolor::muted(this));
    hint->setPalette(hp);
    switchTexts->addWidget(hint);
    switchRow->addLayout(switchTexts, 1);
    m_bleedSwitch = new QCheckBox(body);
    m_bleedSwitch->setObjectName(QStringLiteral("bleedSwitch"));
    m_bleedSwitch->setAccessibleName(l.pdfFormatBleed());
    // Set before the connection below. The other way round, an active margin would emit `toggled`
    // and run `refresh` while the steppers are still null.
    m_bleedSwitch->setChecked(m_state.bleedActive);
    connect(m_bleedSwitch, &QCheckBox::toggled, this, &PdfExportFormatDialog::setBleedActive);
    switchRow->addWidget(m_bleedSwitch, 0, Qt::AlignVCenter);
    col->addLayout(switchRow);

    m_interior = new ExportMarginStepper(l.pdfFormatInteriorMm(), m_state.bleedMm, body);
    m_interior->setObjectName(QStringLiteral("interiorStepper"));
    // Writes straight to the state without `refresh`, because the stepper has already updated its
    // own display and no other control depends on the value.
    connect(m_interior, &ExportMarginStepper::valueChanged, this, [this](double v) { m_state.bleedMm = v; });
    col->addWidget(m_interior);
    m_cover = new ExportMarginStepper(l.pdfFormatCoverMm(), m_state.coverBleedMm, body);
    m_cover->setObjectName(QStringLiteral("coverStepper"));
    connect(m_cover, &ExportMarginStepper::valueChanged, this, [this](double v) { m_state.coverBleedMm = v; });
    col->addWidget(m_cover);
    col->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(20, 8, 20, 16);
    actions->addStretch(1);
    auto* cancel = new QPushButton(l.sharedCancel(), this);
    cancel->setObjectName(QStringLiteral("formatCancel"));
    cancel->setFlat(true);
    auto* next = new QPushButton(l.pdfFormatContinue(), this);
    next->setObjectName(QStringLiteral("formatContinue"));
    next->setIcon(materialicons::icon(QStringLiteral("arrow_forward"), uicolor::primary(this)));
    // Puts the arrow after the text instead of before it.
    next->setLayoutDirection(Qt::RightToLeft);
    next->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(next);
    outer->addLayout(actions);
    m_cancel = cancel;
    m_continue = next;
    connect(cancel, &QPushButton::clicked, this, &PdfExportFormatDialog::reject);
    connect(next, &QPushButton::clicked, this, &PdfExportFormatDialog::accept);

    // As wide as the window allows up to 460, never taller than the window
    // less its margins; the content scrolls inside.
    const QWidget* window = parent ? parent->window() : nullptr;
    const QSize area = window ? window->size()
                              : (screen() ? screen()->availableSize() : QSize(1280, 900));
    // A window 360 wide gives 320, one 1000 wide gives 460. The lower bound wins in tiny windows:
    // 220 wide still gives 200.
    const int width = std::max(200, std::min(460, area.width() - 40));
    setFixedWidth(width);
    setMaximumHeight(std::max(240, area.height() - 48));
    // The body is measured before `refresh` hides anything, so the height allows for both steppers
    // even if they start hidden. The added 80 makes room for the button row outside the scroll
    // area.
    resize(width, std::min(body->sizeHint().height() + 80, std::max(240, area.height() - 48)));
    refresh();
}

void PdfExportFormatDialog::chooseTarget(PdfExportTarget target)
{
    m_state.target = target;
    refresh();
}

// An unknown key leaves the format as it was. `refresh` runs even when nothing changed: clicking
// the chosen chip unchecks it, and this checks it again.
void PdfExportFormatDialog::chooseFormat(const QString& key)
{
    if (exportFormatRowOf(key))
        m_state.formatKey = key;
    refresh();
}

void PdfExportFormatDialog::chooseLandscape(bool landscape)
{
    // The flag is kept while another format is chosen; it only changes here.
    if (m_state.orientationEnabled())
        m_state.landscape = landscape;
    refresh();
}

void PdfExportFormatDialog::setBleedActive(bool on)
{
    m_state.bleedActive = on;
    refresh();
}

// The result must be set first, because `QDialog::accept` emits `finished`, and the handler in
// `pickPdfExportFormat` reads it there.
void PdfExportFormatDialog::accept()
{
    m_result = m_state.choice();
    QDialog::accept();
}

// Also reached by Escape and by closing the window, since `QDialog` routes both here, so these
// count as a cancel.
void PdfExportFormatDialog::reject()
{
    m_result.reset();
    QDialog::reject();
}

// Finds the button by the property set at construction; null for a key without a chip.
QAbstractButton* PdfExportFormatDialog::chip(const QString& key) const
{
    for (QAbstractButton* c : m_chips)
        if (c->property("formatKey").toString() == key)
            return c;
    return nullptr;
}

// Derives every control from the state, so setters may call it at any time and repeatedly. Hiding
// a section discards nothing; its values return when it is shown again.
void PdfExportFormatDialog::refresh()
{
    m_target->setValue(exportTargetValue(m_state.target));
    m_formatSection->setVisible(m_state.target != PdfExportTarget::cover);
    // The chips are in no button group; this loop alone keeps exactly the one with the current key
    // checked.
    for (QAbstractButton* c : m_chips)
        c->setChecked(c->property("formatKey").toString() == m_state.formatKey);
    m_orientation->setValue(m_state.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    m_orientation->setEnabled(m_state.orientationEnabled());
    // When code rather than a click changed the state, `setChecked` emits `toggled`, which calls
    // `setBleedActive` and `refresh` once more. That inner run finds both equal, so it ends there.
    if (m_bleedSwitch->isChecked() != m_state.bleedActive)
        m_bleedSwitch->setChecked(m_state.bleedActive);
    // With the margin on, interior shows the first stepper, cover the second and both shows the
    // two; with it off, neither is visible.
    m_interior->setVisible(m_state.bleedActive && m_state.target != PdfExportTarget::cover);
    m_cover->setVisible(m_state.bleedActive && m_state.target != PdfExportTarget::interior);
}

QFuture<std::optional<PdfExportChoice>> pickPdfExportFormat(QWidget* context, const Project& project)
{
    // A dialog gone unanswered drops the promise, which cancels the future.
    auto promise = std::make_shared<QPromise<std::optional<PdfExportChoice>>>();
    // The promise is shared because `QPromise` can't be copied, while both the handler and this
    // function need it.
    promise->start();
    auto* dialog = new PdfExportFormatDialog(PdfExportFormatState::fromProject(project), context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The handler belongs to the dialog's connection and so holds the promise as long as the
    // dialog lives. Cancelling still delivers one result, an empty optional, unlike a dialog
    // destroyed unanswered, which delivers none.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, promise](int code) {
        // `result()` here is the dialog's own, which hides the integer one of `QDialog`. Wrapping
        // an optional in `std::optional` this way copies it and does not nest it.
        promise->addResult(code == QDialog::Accepted ? std::optional(dialog->result()) : std::nullopt);
        promise->finish();
    });
    // Shows the dialog window-modal and returns without waiting, so the future is handed out
    // before there is an answer.
    dialog->open();
    return promise->future();
}

#include "moc_pdf_export_format_dialog.cpp"
