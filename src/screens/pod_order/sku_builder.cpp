/*
 * Offers two dialogs that produce a product code, one assembling it from six lists and one taking
 * it as typed text. In the first, the array of segment codes is the one source of truth: the lists
 * write into it, and the explanations and the dotted code are derived from it after each choice.
 * In both, the apply button fills the result before the dialog is accepted, so a result that is
 * still empty means the user backed out.
 */
#include "screens/pod_order/sku_builder.h"

#include "screens/pod_order/sku_builder_frame.h"

#include "l10n/app_localizations.h"
#include "services/pod/lulu_package_ids.h"
#include "services/pod/pod_bookkeeping.h"
#include "theme/material_icons.h"
#include "widgets/modal_screen.h"
#include "widgets/widget_texts.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kSkuDialogWidth = 460;

QLabel* skuFieldLabel(const QString& text, QWidget* parent) { return skuSmallLabel(text, parent, false); }

// The case numbers are the positions of the segments in the dotted code. The same order is used by
// m_segments, the field labels and prefillFrom, so they have to change together.
const QList<LuluSegmentOption> luluSegmentOptions(const AppLocalizations& t, int segment)
{
    switch (segment) {
    case 0:
        return luluoptions::trims(t);
    case 1:
        return luluoptions::colors(t);
    case 2:
        return luluoptions::qualities(t);
    case 3:
        return luluoptions::bindings(t);
    case 4:
        return luluoptions::papers(t);
    default:
        return luluoptions::finishes(t);
    }
}

} // namespace

// The order matters: defaults, then the prefill, then the lists, which select what m_segments
// holds, and last refresh(), which needs the explanation labels and the code label to exist.
LuluSkuBuilderDialog::LuluSkuBuilderDialog(const QString& initial, QWidget* parent)
    : QDialog(parent)
    , m_segments{QStringLiteral("0850X0850"), QStringLiteral("FC"),       QStringLiteral("STD"),
                 QStringLiteral("PB"),        QStringLiteral("080CW444"), QStringLiteral("GXX")}
{
    setObjectName(QStringLiteral("luluSkuBuilder"));
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    // No list exists yet, so this only changes m_segments; the loop below carries it over to the
    // lists.
    prefillFrom(initial);
    const SkuDialogFrame frame =
        buildSkuDialogFrame(this, t.skuLuluTitle(), kSkuDialogWidth, t, parent ? parent->window() : nullptr);
    m_apply = frame.apply;
    m_cancel = frame.cancel;
    QWidget* body = frame.body;

    const QString labels[6] = {t.skuFieldTrim(),    t.skuFieldColor(), t.skuFieldQuality(),
                               t.skuFieldBinding(), t.skuFieldPaper(), t.skuFieldFinish()};
    for (int i = 0; i < 6; ++i) {
        frame.content->addWidget(skuFieldLabel(labels[i], body));
        auto* box = new QComboBox(body);
        box->setObjectName(QStringLiteral("luluSegment%1").arg(i));
        for (const LuluSegmentOption& option : luluSegmentOptions(t, i))
            box->addItem(option.label, option.code);
        // Looks the entry up by its code, not by its label, which depends on the language. It has
        // to follow the addItem calls, as an empty list would find nothing.
        box->setCurrentIndex(box->findData(m_segments[static_cast<size_t>(i)]));
        // Sizes the list by a minimum of 12 characters instead of its longest entry, so long
        // option texts do not widen the dialog.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(12);
        frame.content->addWidget(box);
        m_boxes[static_cast<size_t>(i)] = box;
        // activated is emitted for a user's choice only. The setCurrentIndex call above therefore
        // does not trigger refresh() while labels are still missing. The loop's i and box are
        // captured by value because they are gone when the choice is made.
        connect(box, &QComboBox::activated, this, [this, i, box](int index) {
            if (index < 0)
                return;
            m_segments[static_cast<size_t>(i)] = box->itemData(index).toString();
            refresh();
        });
        // Trim and colour have no explanation, so the rows begin at segment 2 and are stored two
        // places lower: paper, segment 4, is m_infos[2].
        if (i >= 2) {
            auto* row = new QWidget(body);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(2, 0, 0, 4);
            rowLayout->setSpacing(6);
            auto* icon = new QLabel(row);
            icon->setPixmap(materialicons::pixmap(QStringLiteral("info_outline"), uicolor::muted(this), 14));
            icon->setFixedSize(14, 14);
            rowLayout->addWidget(icon, 0, Qt::AlignTop);
            auto* info = skuSmallLabel(QString(), row, true);
            info->setObjectName(QStringLiteral("luluSegmentInfo%1").arg(i));
            rowLayout->addWidget(info, 1);
            frame.content->addWidget(row);
            m_infos[static_cast<size_t>(i - 2)] = info;
        }
    }

    auto* codeBox = new QFrame(body);
    codeBox->setObjectName(QStringLiteral("luluCodeBox"));
    const QColor shade = uicolor::withAlpha(uicolor::text(this), 0.06);
    // The rule names this one frame because QLabel is itself a QFrame, and a plain QFrame rule
    // would style the labels inside as well. HexArgb keeps the alpha of the shade, which the
    // default colour name drops.
    codeBox->setStyleSheet(QStringLiteral("QFrame#luluCodeBox { background: %1; border-radius: 10px; }")
                               .arg(shade.name(QColor::HexArgb)));
    auto* codeLayout = new QVBoxLayout(codeBox);
    codeLayout->setContentsMargins(12, 10, 12, 10);
    codeLayout->setSpacing(2);
    codeLayout->addWidget(skuSmallLabel(t.skuCodeCaption(), codeBox, true));
    m_codeLabel = new QLabel(codeBox);
    m_codeLabel->setObjectName(QStringLiteral("luluCode"));
    m_codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    m_codeLabel->setFont(mono);
    codeLayout->addWidget(m_codeLabel);
    frame.content->addSpacing(4);
    frame.content->addWidget(codeBox);
    frame.content->addWidget(skuSmallLabel(t.skuLuluNote(), body, true));
    frame.content->addStretch(1);
    // The frame made its buttons before the fields: Tab reaches them last.
    tabAfter(body, {m_cancel, m_apply});

    connect(m_apply, &QPushButton::clicked, this, [this] {
        // Stored before accept(), so the code is in place by the time the dialog reports that it
        // has finished.
        m_result = code();
        accept();
    });
    refresh();
}

// Takes over segment by segment: if only the fourth is not listed, it stays PB and the other five
// are adopted. A text that cannot be split into segments changes nothing.
void LuluSkuBuilderDialog::prefillFrom(const QString& code)
{
    const auto segments = luluPackageSegments(code);
    if (!segments)
        return;
    const AppLocalizations& t = uiTexts(parentWidget() ? static_cast<QObject*>(parentWidget()) : this);
    for (int i = 0; i < 6; ++i) {
        const QString& wanted = (*segments)[static_cast<size_t>(i)];
        for (const LuluSegmentOption& option : luluSegmentOptions(t, i)) {
            if (option.code == wanted)
                m_segments[static_cast<size_t>(i)] = wanted;
        }
    }
}

// Used for both the label and the result, so the code shown is the code returned.
QString LuluSkuBuilderDialog::code() const
{
    return QStringList(m_segments.begin(), m_segments.end()).join(QLatin1Char('.'));
}

void LuluSkuBuilderDialog::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    // The index into m_infos is the segment number less two, as set up in the constructor.
    m_infos[0]->setText(luluoptions::qualityInfo(t, m_segments[2]));
    m_infos[1]->setText(luluoptions::bindingInfo(t, m_segments[3]));
    m_infos[2]->setText(luluoptions::paperInfo(t, m_segments[4]));
    m_infos[3]->setText(luluoptions::finishInfo(t, m_segments[5]));
    m_codeLabel->setText(code());
}

GenericSkuBuilderDialog::GenericSkuBuilderDialog(PodProviderKind kind, const QString& initial, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("genericSkuBuilder"));
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    const QString service = podkind::label(kind);
    const SkuDialogFrame frame = buildSkuDialogFrame(this, t.skuGenericTitle(service), kSkuDialogWidth, t,
                                                     parent ? parent->window() : nullptr);
    m_apply = frame.apply;
    m_cancel = frame.cancel;
    QWidget* body = frame.body;
    frame.content->addWidget(skuSmallLabel(t.skuGenericDescription(service), body, true));
    frame.content->addWidget(skuFieldLabel(t.skuGenericField(), body));
    m_field = new QLineEdit(initial, body);
    m_field->setObjectName(QStringLiteral("genericSkuField"));
    frame.content->addWidget(m_field);
    frame.content->addStretch(1);
    tabAfter(body, {m_cancel, m_apply});
    m_field->setFocus();
    connect(m_apply, &QPushButton::clicked, this, [this] {
        // An emptied field gives an empty text, which is still a result and differs from the
        // missing one after cancelling.
        m_result = m_field->text().trimmed();
        accept();
    });
}

QFuture<std::optional<QString>> showSkuBuilder(QWidget* parent, const QString& initial, PodProviderKind kind)
{
    if (kind == PodProviderKind::lulu)
        return podDialogCode(new LuluSkuBuilderDialog(initial, parent));
    return podDialogCode(new GenericSkuBuilderDialog(kind, initial, parent));
}

#include "moc_sku_builder.cpp"
