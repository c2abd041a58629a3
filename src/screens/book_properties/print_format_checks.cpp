/*
 * Shows print-format hints for the book properties form and provides a small millimetre stepper.
 * The hint widget is built for one section, holding either the Lulu line with its button or the
 * epubli line, and setValues refreshes that line and the mismatch box from the bookprops
 * functions. Both widgets report a user's choice by signal and leave their own state alone, so the
 * receiver has to pass the new value back through setValues or setValue to make it visible.
 * readCoverAspect stands apart and yields a ratio in the form setValues takes for the cover.
 */
#include "screens/book_properties/print_format_checks.h"

#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel* checksNote(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    // Plain text keeps Qt from interpreting markup characters that may occur in a label.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f = uifont::scaled(f, 0.9);
    label->setFont(f);
    return label;
}

// Changes one role in a copy of the label's palette; WindowText is the role a QLabel draws its
// text with by default.
void checksColor(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

/// The hint colour of "not offered": amber, darker on light surfaces.
QColor checksWarningColor(const QWidget* w)
{
    // lightness() runs from 0 to 255, so a surface at 240 gets the dark amber and one at 30 the
    // bright one.
    return uicolor::surface(w).lightness() > 128 ? QColor(0x8a, 0x52, 0x00) : QColor(0xff, 0xb7, 0x4d);
}

/// The error container: the error colour washed into the surface.
QColor checksErrorContainer(const QWidget* w)
{
    const QColor e = uicolor::error(w);
    const QColor s = uicolor::surface(w);
    // A quarter of the error colour over three quarters of the surface, per channel: surface 0.8
    // and error 0.4 give 0.6 + 0.1 = 0.7.
    const double k = 0.25;
    return QColor::fromRgbF(static_cast<float>(s.redF() * (1 - k) + e.redF() * k),
                            static_cast<float>(s.greenF() * (1 - k) + e.greenF() * k),
                            static_cast<float>(s.blueF() * (1 - k) + e.blueF() * k));
}

} // namespace

// Creates the controls of the given section only. setValues branches on the same m_section, so
// code outside those branches must not touch m_lulu, m_take or m_epubli.
PrintFormatChecks::PrintFormatChecks(Section section, QWidget* parent)
    : QWidget(parent)
    , m_section(section)
{
    setObjectName(section == Section::bookFormat ? QStringLiteral("printChecksBookFormat")
                                                 : QStringLiteral("printChecksPdf"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (section == Section::bookFormat) {
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel(QStringLiteral("🖨"), this);
        m_lulu = checksNote(this);
        m_lulu->setObjectName(QStringLiteral("bookPropsLuluLine"));
        m_take = new QPushButton(uiTexts(this).bookPropsTakePageFormat(), this);
        m_take->setFlat(true);
        m_take->setObjectName(QStringLiteral("bookPropsTakePageFormat"));
        // The offer is read at the moment of the click, so the button follows the latest setValues
        // without being reconnected. The check guards the dereference while there is no offer.
        connect(m_take, &QPushButton::clicked, this, [this] {
            if (m_offer)
                emit pageFormatChosen(*m_offer);
        });
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(m_lulu, 1);
        row->addWidget(m_take, 0, Qt::AlignTop);
        column->addLayout(row);
    } else {
        m_epubli = checksNote(this);
        m_epubli->setObjectName(QStringLiteral("bookPropsEpubliLine"));
        column->addWidget(m_epubli);
    }
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("bookPropsMismatch"));
    m_box->setAttribute(Qt::WA_StyledBackground, true);
    m_boxRows = new QVBoxLayout(m_box);
    m_boxRows->setContentsMargins(10, 8, 10, 8);
    m_boxRows->setSpacing(6);
    // Starts hidden to match the empty warning list; a first setValues without warnings then finds
    // nothing to rebuild.
    m_box->hide();
    column->addWidget(m_box);
}

// The section's line is refreshed on each call, while the warning box is rebuilt only when its
// content changes. Keep the early return after the first part, or the line would go stale whenever
// the warnings stay the same.
void PrintFormatChecks::setValues(const BookPropertiesValues& values, std::optional<double> coverRatio)
{
    const AppLocalizations& t = uiTexts(this);
    if (m_section == Section::bookFormat) {
        const bookprops::LuluLine line = bookprops::luluLine(values, t);
        m_lulu->setText(line.text);
        m_offer = line.offerFormat;
        m_take->setVisible(m_offer.has_value());
    } else {
        const auto fit = bookprops::epubliFitLine(values, t);
        m_epubli->setVisible(fit.has_value());
        if (fit) {
            m_epubli->setText(fit->text);
            checksColor(m_epubli, fit->fits ? uicolor::muted(this) : checksWarningColor(this));
        }
    }

    const QStringList warnings = bookprops::formatMismatchWarnings(values, coverRatio, t);
    // isHidden() tells whether the box itself was hidden; isVisible() would also be false while a
    // parent is not shown yet and would force needless rebuilds.
    if (warnings == m_warnings && m_box->isHidden() == warnings.isEmpty())
        return;
    m_warnings = warnings;
    // takeAt hands the item over to the caller, and removing it from the layout does not delete
    // its widget, which remains a child of m_box. So the labels of each row go first, then their
    // layout items, then the row itself. widget() is null for a row layout, and deleting null does
    // nothing.
    while (QLayoutItem* item = m_boxRows->takeAt(0)) {
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* cell = inner->takeAt(0)) {
                delete cell->widget();
                delete cell;
            }
        }
        delete item->widget();
        delete item;
    }
    for (const QString& warning : warnings) {
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel(QStringLiteral("⚠"), m_box);
        checksColor(icon, uicolor::error(this));
        auto* text = checksNote(m_box);
        text->setText(warning);
        checksColor(text, uicolor::text(this));
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        m_boxRows->addLayout(row);
    }
    // The selector names the box, so the labels inside do not take over its background and
    // corners. HexArgb keeps the transparency, which the default colour name would drop.
    m_box->setStyleSheet(QStringLiteral("#bookPropsMismatch { border-radius: 10px; background: %1; }")
                             .arg(uicolor::withAlpha(checksErrorContainer(this), 0.45).name(QColor::HexArgb)));
    m_box->setVisible(!warnings.isEmpty());
}

MmStepper::MmStepper(const QString& label, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(label, this), 1);
    m_minus = new QToolButton(this);
    m_minus->setText(QStringLiteral("−"));
    m_minus->setObjectName(QStringLiteral("minus"));
    m_text = new QLabel(this);
    m_text->setAlignment(Qt::AlignCenter);
    // 44 logical pixels hold "50 mm"; the longer "12,5 mm" gets what it needs.
    m_text->setMinimumWidth(44);
    m_plus = new QToolButton(this);
    m_plus->setText(QStringLiteral("+"));
    m_plus->setObjectName(QStringLiteral("plus"));
    connect(m_minus, &QToolButton::clicked, this, [this] { step(false); });
    connect(m_plus, &QToolButton::clicked, this, [this] { step(true); });
    row->addWidget(m_minus);
    row->addWidget(m_text);
    row->addWidget(m_plus);
    // Comes last because setValue writes to the label and both buttons, which must exist by then.
    setValue(0);
}

// Takes the number as given without limiting it, and does not emit valueChanged, so feeding a
// value back cannot start a signal loop.
void MmStepper::setValue(double mm)
{
    m_value = mm;
    m_text->setText(formatMm(mm) + QStringLiteral(" mm"));
    m_minus->setEnabled(bookprops::canStepDown(mm));
    m_plus->setEnabled(bookprops::canStepUp(mm));
}

// Repeats the test that enables the buttons, so nothing is emitted at the end of the range.
// m_value stays as it is: at 7.0 a plus press emits 7.5, and the display still shows 7 until
// setValue is called.
void MmStepper::step(bool up)
{
    if (up ? !bookprops::canStepUp(m_value) : !bookprops::canStepDown(m_value))
        return;
    emit valueChanged(bookprops::stepMm(m_value, up));
}

namespace printchecks {

// Gives width divided by height, or none for an empty path or when the reader cannot tell the
// size.
std::optional<double> readCoverAspect(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    QImageReader reader(path);
    // size() reads the header only; the pixels are never decoded here.
    const QSize size = reader.size();
    if (!size.isValid() || size.height() < 1)
        return std::nullopt;
    // The cast comes before the division; with whole numbers a 1600 by 2400 cover would give 0
    // instead of about 0.67.
    return static_cast<double>(size.width()) / size.height();
}

} // namespace printchecks

#include "moc_print_format_checks.cpp"
