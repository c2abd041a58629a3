/*
 * Holds the small dialogs of the ISBN pool: a text prompt, the count-up of a block, the check of
 * recognised numbers and an explanation of the number's parts. The first three work alike: each
 * edit leads to refresh(), which judges the input anew and sets the messages and the confirming
 * button. Their constructors end with a refresh() so that the state is right before the first
 * edit. None of them writes to the pool; the caller reads text(), plan() or importable() after
 * acceptance, while the dialog still exists.
 */
#include "screens/isbn_admin/isbn_dialogs.h"

#include "l10n/app_localizations.h"
#include "theme/material_icons.h"
#include "utils/isbn.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Takes the family from the system's fixed-width font but the size from `base`, so that numbers
// match the text around them.
QFont monoBold(const QFont& base)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font = uifont::sized(font, uifont::pixelSize(base));
    font.setBold(true);
    return font;
}

// Pads to at least two digits and never cuts: 7 gives 07, 12 stays 12 and 123 stays 123.
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

constexpr QRgb kValidGreen = 0xFF43A047;

} // namespace

// ---------------------------------------------------------------- text prompt

IsbnTextPrompt::IsbnTextPrompt(const QString& title, const QString& hint, const QString& initial, bool validateIsbn,
                               QWidget* parent)
    : QDialog(parent), m_validate(validateIsbn)
{
    const AppLocalizations& t = uiTexts(this);
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    m_field = new QLineEdit(initial, this);
    m_field->setPlaceholderText(hint);
    m_field->setMinimumWidth(320);
    column->addWidget(m_field);
    m_error = new QLabel(t.isbnAdmInvalid(), this);
    m_error->setStyleSheet(QStringLiteral("color: %1").arg(uicolor::error(this).name()));
    column->addWidget(m_error);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(t.isbnAdmCancel(), this);
    // Otherwise Cancel would become the default button on gaining focus, and Enter would dismiss
    // the dialog instead of confirming it.
    cancel->setAutoDefault(false);
    m_ok = new QPushButton(t.isbnAdmOk(), this);
    m_ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_ok);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    // Enter in the field follows the OK button's state, so the keyboard cannot confirm a number
    // that the button would refuse.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_ok->isEnabled())
            accept();
    });
    connect(m_field, &QLineEdit::textChanged, this, &IsbnTextPrompt::refresh);
    m_field->setFocus();
    // The initial text was set before textChanged was connected, so it has not been judged yet.
    refresh();
}

// Returns the text as typed; callers trim it themselves, as refresh() does for its check.
QString IsbnTextPrompt::text() const
{
    return m_field->text();
}

void IsbnTextPrompt::refresh()
{
    // Without validation any text may be confirmed, even an empty one, which is how a note gets
    // cleared.
    if (!m_validate) {
        m_ok->setEnabled(true);
        m_error->hide();
        return;
    }
    const QString trimmed = m_field->text().trimmed();
    const bool valid = isbn::isValidIsbn(trimmed);
    m_ok->setEnabled(valid);
    // An empty field shows no error, so the user is not told off before typing anything.
    m_error->setVisible(!trimmed.isEmpty() && !valid);
}

// ---------------------------------------------------------------- count-up

IsbnCountUpDialog::IsbnCountUpDialog(const QString& storedBase, isbnpool::CountUpBase base, QSet<QString> known,
                                     QWidget* parent)
    : QDialog(parent), m_base(std::move(base)), m_known(std::move(known))
{
    const AppLocalizations& t = uiTexts(this);
    setWindowTitle(t.isbnAdmCountUpTitle());
    auto* column = new QVBoxLayout(this);
    auto* heading = new QLabel(t.isbnAdmCountUpTitle(), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    auto* baseLine = new QHBoxLayout;
    baseLine->addWidget(new QLabel(t.isbnAdmCountUpBase(), this));
    auto* baseNumber = new QLabel(storedBase, this);
    // font() is the dialog's own font here, because the local heading font is a separate copy that
    // was made bold.
    baseNumber->setFont(monoBold(font()));
    baseLine->addWidget(baseNumber);
    baseLine->addStretch(1);
    column->addLayout(baseLine);
    column->addSpacing(6);
    auto* explain = new QLabel(t.isbnAdmCountUpExplain(twoDigits(m_base.start)), this);
    explain->setWordWrap(true);
    explain->setFixedWidth(420);
    column->addWidget(explain);
    column->addSpacing(12);
    m_end = new QLineEdit(this);
    m_end->setPlaceholderText(t.isbnAdmCountUpEnd());
    m_end->setAccessibleName(t.isbnAdmCountUpEnd());
    m_end->setMaxLength(2);
    // Allows nothing, one digit or two. The empty case has to be permitted so that the field can
    // be cleared while editing.
    m_end->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,2}")), m_end));
    column->addWidget(m_end);
    column->addSpacing(10);
    m_status = new QLabel(this);
    column->addWidget(m_status);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(t.isbnAdmCancel(), this);
    cancel->setAutoDefault(false);
    m_add = new QPushButton(this);
    buttons->addWidget(cancel);
    buttons->addWidget(m_add);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_end, &QLineEdit::textChanged, this, &IsbnCountUpDialog::refresh);
    m_end->setFocus();
    refresh();
}

// Makes the plan anew from the typed end number and keeps it in m_plan, which the caller reads
// after acceptance. The add button follows the count of fresh numbers, so a valid plan in which
// all are known already cannot be confirmed either.
void IsbnCountUpDialog::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    m_plan = isbnpool::countUpPlan(m_base, m_end->text(), m_known);
    const qsizetype fresh = m_plan.valid ? m_plan.fresh.size() : 0;
    if (m_plan.valid) {
        m_status->setStyleSheet(QString());
        // The second figure is what remains of the candidates: 10 candidates with 7 fresh ones
        // show 7 and 3.
        m_status->setText(t.isbnAdmCountUpStatus(fresh, m_plan.candidates.size() - fresh));
    } else if (!m_end->text().trimmed().isEmpty()) {
        m_status->setStyleSheet(QStringLiteral("color: %1").arg(uicolor::error(this).name()));
        m_status->setText(t.isbnAdmCountUpRange(twoDigits(m_base.start)));
    } else {
        m_status->clear();
    }
    m_add->setText(t.isbnAdmCountUpAdd(fresh));
    m_add->setEnabled(fresh > 0);
}

// ---------------------------------------------------------------- review

IsbnReviewDialog::IsbnReviewDialog(const std::vector<isbnpool::RecognisedRow>& rows, QWidget* parent)
    : QDialog(parent)
{
    const AppLocalizations& t = uiTexts(this);
    setWindowTitle(t.isbnAdmReviewTitle());
    auto* column = new QVBoxLayout(this);
    auto* heading = new QLabel(t.isbnAdmReviewTitle(), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    auto* hint = new QLabel(t.isbnAdmReviewHint(), this);
    hint->setWordWrap(true);
    hint->setFixedWidth(420);
    column->addWidget(hint);
    column->addSpacing(8);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget;
    m_list = new QVBoxLayout(host);
    m_list->setSpacing(3);
    m_list->setContentsMargins(0, 0, 0, 0);
    // This stretch stays the last item of the list and keeps the rows at the top. addRow() relies
    // on it for its insert position.
    m_list->addStretch(1);
    scroll->setWidget(host);
    column->addWidget(scroll, 1);
    auto* add = new QPushButton(materialicons::icon(QStringLiteral("add"), uicolor::primary(this), 18),
                                t.isbnAdmReviewRow(), this);
    add->setFlat(true);
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, [this] { addRow(); });
    column->addWidget(add, 0, Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(t.isbnAdmCancel(), this);
    cancel->setAutoDefault(false);
    m_import = new QPushButton(this);
    buttons->addWidget(cancel);
    buttons->addWidget(m_import);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_import, &QPushButton::clicked, this, &QDialog::accept);
    // Comes after m_list and m_import are created, because addRow() inserts into the one and its
    // refresh() writes to the other.
    for (const isbnpool::RecognisedRow& row : rows)
        addRow(row.text, row.corrected);
    resize(460, 420);
    // Needed when `rows` is empty, as no addRow() has then set the import button's text and state.
    refresh();
}

// `index` must be that of an existing row; unlike removeRow(), this does not ignore one out of
// range.
bool IsbnReviewDialog::rowValid(int index) const
{
    return isbn::isValidIsbn(m_rows.at(size_t(index)).field->text().trimmed());
}

// Adds an editable line and its record in m_rows. `corrected` marks a text that was altered during
// recognition, so that refresh() can ask the user to compare it. The new record is judged at once
// by the refresh() at the end.
void IsbnReviewDialog::addRow(const QString& text, bool corrected)
{
    auto* widget = new QWidget(m_list->parentWidget());
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 0, 0, 0);
    auto* field = new QLineEdit(text, widget);
    field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // An action without an icon yet. It must be the field's first action, because refresh() looks
    // it up at position 0 to set the mark.
    field->addAction(new QAction(field), QLineEdit::TrailingPosition);
    line->addWidget(field, 1);
    auto* remove = new QToolButton(widget);
    remove->setIcon(materialicons::icon(QStringLiteral("close"), uicolor::text(this), 18));
    remove->setToolTip(uiTexts(this).isbnAdmReviewRemove());
    remove->setAutoRaise(true);
    line->addWidget(remove);
    // Inserts before the closing stretch: with two rows the layout counts 3 items, so the new row
    // goes to index 2 and the stretch moves to 3.
    m_list->insertWidget(m_list->count() - 1, widget);
    m_rows.push_back({widget, field, corrected});
    // textEdited reports typing only, not text set by code. The row is found by its field because
    // its index shifts when rows above it are removed.
    connect(field, &QLineEdit::textEdited, this, [this, field] {
        // A corrected text is the user's own from now on.
        for (Row& row : m_rows)
            if (row.field == field)
                row.corrected = false;
        refresh();
    });
    connect(remove, &QToolButton::clicked, this, [this, widget] {
        // Searched on the click for the same reason. The loop must end right after the removal,
        // which has changed the list it runs over.
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].widget == widget) {
                removeRow(int(i));
                return;
            }
    });
    refresh();
}

void IsbnReviewDialog::removeRow(int index)
{
    if (index < 0 || size_t(index) >= m_rows.size())
        return;
    // Deferred, because the call comes from a button inside this very widget. The record is erased
    // at once, so refresh() and importable() no longer count the row.
    m_rows[size_t(index)].widget->deleteLater();
    m_rows.erase(m_rows.begin() + index);
    refresh();
}

// Hands over all texts from top to bottom, invalid ones included, and leaves the selection to
// importableRows().
QStringList IsbnReviewDialog::importable() const
{
    QStringList texts;
    for (const Row& row : m_rows)
        texts << row.field->text();
    return isbnpool::importableRows(texts);
}

// Sets each row's mark and counts the valid rows for the import button: 3 rows with 2 valid ones
// show 2, and with none valid the button is disabled.
void IsbnReviewDialog::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    int valid = 0;
    for (const Row& row : m_rows) {
        const bool ok = isbn::isValidIsbn(row.field->text().trimmed());
        valid += ok ? 1 : 0;
        QAction* mark = row.field->actions().value(0);
        if (!mark)
            continue;
        // Validity decides first, so a corrected row that is still invalid gets the error mark and
        // not the warning. The other branches clear the tooltip, since a row leaves the corrected
        // state once it is edited.
        if (ok && row.corrected) {
            mark->setIcon(materialicons::icon(QStringLiteral("warning_amber"), QColor(0xFFFB8C00), 18));
            row.field->setToolTip(t.isbnAdmCorrected());
        } else if (ok) {
            mark->setIcon(materialicons::icon(QStringLiteral("check_circle"), QColor(kValidGreen), 18));
            row.field->setToolTip(QString());
        } else {
            mark->setIcon(materialicons::icon(QStringLiteral("error_outline"), uicolor::error(this), 18));
            row.field->setToolTip(QString());
        }
    }
    m_import->setText(t.isbnAdmReviewImport(valid));
    m_import->setEnabled(valid > 0);
}

// ---------------------------------------------------------------- structure

QStringList IsbnStructureDialog::exampleParts()
{
    // The last digit is recalculated. Weighted 1 and 3 in turn, the first twelve digits add up to
    // 121, so the check digit is 9 and the parts are 978, 3, 86680, 192 and 9.
    const QString full = isbn::recalcIsbnChecksum(QStringLiteral("9783866801920"));
    return {full.mid(0, 3), full.mid(3, 1), full.mid(4, 5), full.mid(9, 3), full.mid(12, 1)};
}

IsbnStructureDialog::IsbnStructureDialog(QWidget* parent) : QDialog(parent)
{
    const AppLocalizations& t = uiTexts(this);
    setWindowTitle(t.isbnAdmStructureTitle());
    const QStringList parts = exampleParts();
    auto* column = new QVBoxLayout(this);
    auto* heading = new QLabel(t.isbnAdmStructureTitle(), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    auto* example = new QHBoxLayout;
    example->addWidget(new QLabel(t.isbnAdmStructureExample(), this));
    auto* number = new QLabel(parts.join(u'-'), this);
    number->setFont(monoBold(font()));
    example->addWidget(number);
    example->addStretch(1);
    column->addLayout(example);
    // The names, the texts and the parts belong together by position, so all three lists need the
    // same order and length.
    const QStringList names = {t.isbnAdmStructPrefix(), t.isbnAdmStructGroup(), t.isbnAdmStructPublisher(),
                               t.isbnAdmStructTitleNo(), t.isbnAdmStructCheck()};
    const QStringList texts = {t.isbnAdmStructPrefixText(), t.isbnAdmStructGroupText(),
                               t.isbnAdmStructPublisherText(), t.isbnAdmStructTitleNoText(),
                               t.isbnAdmStructCheckText()};
    for (int i = 0; i < names.size(); ++i) {
        auto* row = new QHBoxLayout;
        auto* pill = new QLabel(parts.value(i), this);
        pill->setFont(monoBold(font()));
        pill->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px; padding: 2px 8px;")
                                .arg(uicolor::withAlpha(uicolor::primary(this), 0.18).name(QColor::HexArgb)));
        row->addWidget(pill);
        auto* name = new QLabel(names[i], this);
        name->setFont(bold);
        row->addWidget(name, 1);
        column->addLayout(row);
        auto* text = new QLabel(texts[i], this);
        text->setWordWrap(true);
        text->setFixedWidth(460);
        column->addWidget(text);
    }
    auto* close = new QPushButton(t.isbnAdmClose(), this);
    // Closing counts as accepting, which has no effect because showStructure() passes no callback.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(close, 0, Qt::AlignRight);
}

#include "moc_isbn_dialogs.cpp"
