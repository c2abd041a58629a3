/*
 * Offers the controls for the bleed width and for the placement of front and back cover, with the
 * value rules behind them. The stepper holds the width and changes it by its two buttons or by a
 * dialog it opens; both ways clamp to the same range and signal only a value that differs. The
 * placement dialog stores no result of its own but passes each choice on by signal as it is made.
 * The free functions hold no state, so the owner can use the same rules elsewhere.
 */
#include "screens/pdf_preview/preview_settings.h"

#include "l10n/app_localizations.h"
#include "models/book_setup.h"
#include "widgets/segmented_choice.h"
#include "widgets/widget_texts.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace previewsettings {

double parseBleedWidth(const QString& text)
{
    QString t = text.trimmed();
    // "3,5" is read as 3.5, but "1.234,5" ends up with two points, is no number and gives 0.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return 0;
    return std::clamp(v, kBleedMin, kBleedMax);
}

double stepBleed(double value, int direction)
{
    // Any direction that is not negative steps up, 0 included. Near the limit the step is
    // shortened: 49.8 goes to 50.
    return std::clamp(value + (direction < 0 ? -kBleedStep : kBleedStep), kBleedMin, kBleedMax);
}

QList<double> lineHeightChoices(double current)
{
    QList<double> values{1.2, 1.35, 1.5, 1.7, 1.9, 2.1};
    // Compared with a tolerance, so that a stored 1.3500001 is not listed a second time beside
    // 1.35.
    const bool listed = std::any_of(values.begin(), values.end(), [current](double v) {
        return std::abs(v - current) < 0.001;
    });
    // A NaN must stay out of the list, because it has no order and would break the sort below.
    if (!listed && std::isfinite(current))
        values.push_back(current);
    std::sort(values.begin(), values.end());
    return values;
}

QString formatLineHeight(double value)
{
    // QString::number() writes a point whatever the system's locale, so there is a fixed character
    // to replace.
    return QString::number(value, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace previewsettings

PreviewBleedStepper::PreviewBleedStepper(double value, QWidget* parent) : QWidget(parent), m_value(value)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_minus = new QToolButton(this);
    m_minus->setText(QStringLiteral("−"));
    m_minus->setToolTip(t.pvwBleedWidth());
    m_text = new QToolButton(this);
    m_text->setAutoRaise(true);
    m_text->setObjectName(QStringLiteral("bleedValue"));
    m_plus = new QToolButton(this);
    m_plus->setText(QStringLiteral("+"));
    m_plus->setToolTip(t.pvwBleedWidth());
    row->addWidget(m_minus);
    row->addWidget(m_text);
    row->addWidget(m_plus);
    connect(m_minus, &QToolButton::clicked, this, [this] {
        const double next = previewsettings::stepBleed(m_value, -1);
        // At a limit the clamped step equals the old value; nothing is emitted then, and the owner
        // starts no needless rebuild.
        if (next != m_value) {
            m_value = next;
            refresh();
            emit stepped(m_value);
        }
    });
    connect(m_plus, &QToolButton::clicked, this, [this] {
        const double next = previewsettings::stepBleed(m_value, 1);
        if (next != m_value) {
            m_value = next;
            refresh();
            emit stepped(m_value);
        }
    });
    connect(m_text, &QToolButton::clicked, this, [this] {
        BleedWidthDialog* dialog = showBleedWidthDialog(this, m_value);
        // The dialog deletes itself once closed, but that deletion is deferred, so result() can
        // still be read while `accepted` is being handled.
        connect(dialog, &QDialog::accepted, this, [this, dialog] {
            const double entered = dialog->result();
            if (entered != m_value) {
                m_value = entered;
                refresh();
                // A typed width goes out as applied() and not as stepped(), which lets the owner
                // treat it differently from a series of presses.
                emit applied(m_value);
            }
        });
    });
    refresh();
}

// Takes the value as given, without clamping and without a signal, so an owner that writes back a
// width gets no echo.
void PreviewBleedStepper::setValue(double value)
{
    m_value = value;
    refresh();
}

void PreviewBleedStepper::refresh()
{
    m_text->setText(uiTexts(this).pvwMmValue(formatMm(m_value)));
    // Each button is disabled at its own limit, so this has to run after every change of m_value.
    m_minus->setEnabled(m_value > previewsettings::kBleedMin);
    m_plus->setEnabled(m_value < previewsettings::kBleedMax);
}

BleedWidthDialog::BleedWidthDialog(double value, QWidget* parent) : QDialog(parent)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(t.pvwBleedWidth());
    setObjectName(QStringLiteral("bleedWidthDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(t.pvwBleedWidth(), this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    auto* row = new QHBoxLayout;
    m_field = new QLineEdit(formatMm(value), this);
    // Restricts the characters, not the form: "1,,2" can be typed, and parseBleedWidth() then
    // answers 0.
    m_field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), m_field));
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    row->addWidget(m_field, 1);
    row->addWidget(new QLabel(QStringLiteral("mm"), this));
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(t.pvwCancel(), QDialogButtonBox::RejectRole);
    QPushButton* apply = buttons->addButton(t.pvwApply(), QDialogButtonBox::AcceptRole);
    apply->setDefault(true);
    Q_UNUSED(cancel);
    layout->addWidget(buttons);
    // result() parses this copy. Without the first assignment an untouched field would leave it
    // empty, since textChanged comes only with an edit, and accepting would answer 0.
    m_fieldText = m_field->text();
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) { m_fieldText = text; });
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_field->setFocus();
    m_field->selectAll();
}

// Returns while the dialog is still open, so the caller connects to its signals instead of
// waiting. The dialog deletes itself when closed, and the pointer must not be kept beyond that.
BleedWidthDialog* showBleedWidthDialog(QWidget* parent, double value)
{
    auto* dialog = new BleedWidthDialog(value, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

namespace {
// The segments are identified by the enum's number as text: start becomes "1", and the handlers of
// `chosen` turn it back with toInt().
QString placementValue(CoverPos pos)
{
    return QString::number(int(pos));
}
} // namespace

CoverPlacementDialog::CoverPlacementDialog(CoverPos cover, CoverPos back, QWidget* parent) : QDialog(parent)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(t.pvwPlacement());
    setObjectName(QStringLiteral("coverPlacementDialog"));
    auto* layout = new QVBoxLayout(this);
    const QList<SegmentedChoice::Segment> segments{{placementValue(CoverPos::off), t.pvwPosOff(), {}, {}},
                                                   {placementValue(CoverPos::start), t.pvwPosStart(), {}, {}},
                                                   {placementValue(CoverPos::end), t.pvwPosEnd(), {}, {}}};
    // Both rows are made alike, and the fixed label width lines their segments up under each
    // other. The lambda captures by reference and is used only within this constructor.
    const auto addRow = [&](const QString& label, CoverPos current) {
        auto* row = new QHBoxLayout;
        auto* l = new QLabel(label, this);
        l->setFixedWidth(96);
        row->addWidget(l);
        auto* choice = new SegmentedChoice(segments, placementValue(current), this);
        row->addWidget(choice, 1);
        layout->addLayout(row);
        return choice;
    };
    m_cover = addRow(t.pvwSelCover(), cover);
    m_back = addRow(t.pvwSelBack(), back);
    connect(m_cover, &SegmentedChoice::chosen, this, [this](const QString& v) { emit coverChosen(CoverPos(v.toInt())); });
    connect(m_back, &SegmentedChoice::chosen, this, [this](const QString& v) { emit backChosen(CoverPos(v.toInt())); });
    auto* close = new QPushButton(t.pvwClose(), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
}

#include "moc_preview_settings.cpp"
