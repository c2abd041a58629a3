/*
 * Shows AI usage per account for a chosen number of days, below two cards for editing the
 * thresholds and the prices. `load` fetches the report and then the pricing, keeps either the
 * result or an error text, and calls `rebuild`, which replaces the whole content with a busy,
 * error or list view. The two cards are made once in the constructor and moved in and out of that
 * content, so they outlive it. A new period, a refresh, a retry and a successful save all lead
 * back to `load`. `arrange` follows the width and switches rows between side by side and stacked.
 */
#include "screens/admin_console/admin_ai_usage_tab.h"

#include "screens/admin_console/admin_console_format.h"
#include "screens/admin_console/admin_console_texts.h"
#include "screens/admin_console/admin_price_card.h"
#include "services/cloud/admin_service.h"
#include "theme/material_icons.h"
#include "utils/future_task.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <cmath>

namespace {

// Caps the column in `rebuild` and enters the width calculation in `arrange`; both must use the
// same number or the rows would switch at the wrong width.
constexpr int kAiUsageListWidth = 900;
constexpr int kAiUsageListMargin = 16;
const QColor kAiUsageAnomalyOrange(0xEF, 0x6C, 0x00);

// Derives text, fill and border from one colour, so a caller chooses only the hue.
QLabel* aiUsageFlagChip(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* chip = new QLabel(text, parent);
    chip->setObjectName(QStringLiteral("adminFlagChip"));
    QColor fill = colour;
    fill.setAlphaF(0.15);
    QColor border = colour;
    border.setAlphaF(0.5);
    // The small letters in a deeper shade of the hue, read on its tint.
    const QColor under = uicolor::surface(parent);
    // The fill is translucent, so the text colour has to be chosen against what is really seen: 15
    // % of the hue over 85 % of the surface. The 0.15 must match the alpha of `fill`. On a white
    // surface a channel of 0 comes out at 0.85, about 217 of 255.
    const QColor tint = QColor::fromRgbF(float(colour.redF() * 0.15 + under.redF() * 0.85),
                                         float(colour.greenF() * 0.15 + under.greenF() * 0.85),
                                         float(colour.blueF() * 0.15 + under.blueF() * 0.85));
    // `HexArgb` keeps the alpha of fill and border, which a plain `name()` would drop.
    chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 10px;"
                                       " padding: 1px 8px; font-size: 11px; font-weight: bold; }")
                            .arg(uicolor::readableOn(colour, tint, 5.0).name(), fill.name(QColor::HexArgb),
                                 border.name(QColor::HexArgb)));
    return chip;
}

} // namespace

// Writes the threshold in whole thousands for the field marked "k": 250000 becomes "250", and
// halves round up, so 2500 becomes "3". Values below 1 give an empty text, which lets the
// placeholder show.
QString adminTokenThresholdText(qint64 tokens)
{
    if (tokens < 1)
        return {};
    return QString::number(std::llround(double(tokens) / 1000.0));
}

// Images are not scaled; as with tokens, values below 1 leave the field empty.
QString adminImageThresholdText(qint64 images)
{
    return images >= 1 ? QString::number(images) : QString();
}

// An empty field, or digits beyond the range of `qint64`, fail to convert and give 0. That is also
// a value which the text functions above show as empty, so a cleared field stays empty after
// saving and loading.
qint64 adminParseThreshold(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

// Keeps one decimal even for whole numbers, so 3 reads "3.0", with a point in every locale.
QString adminAverageText(double value)
{
    return QString::number(value, 'f', 1);
}

// A row with both flags counts once: of three rows, one with an anomaly, one with both flags and
// one with none, the result is 2.
int adminFlaggedCount(const AiUsageReport& report)
{
    int count = 0;
    for (const AiConsumer& row : report.rows)
        if (row.anomaly || row.overThreshold)
            ++count;
    return count;
}

AdminAiUsageTab::AdminAiUsageTab(const AdminConsoleEnv& env, QWidget* parent) : QWidget(parent), m_env(env)
{
    setObjectName(QStringLiteral("adminAiUsageTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // The thresholds card and the price card keep their fields across reloads.
    m_thresholdsCard = new QFrame(this);
    m_thresholdsCard->setObjectName(QStringLiteral("adminThresholdsCard"));
    static_cast<QFrame*>(m_thresholdsCard)->setFrameShape(QFrame::StyledPanel);
    auto* card = new QVBoxLayout(m_thresholdsCard);
    card->setContentsMargins(14, 12, 14, 12);
    auto* head = new QHBoxLayout;
    auto* bell = new QLabel(m_thresholdsCard);
    if (materialicons::available())
        bell->setPixmap(materialicons::pixmap(QStringLiteral("notifications"), uicolor::text(this), 18));
    head->addWidget(bell);
    head->addSpacing(8);
    auto* heading = new QLabel(AdminConsoleTexts::thresholdsHeading(), m_thresholdsCard);
    QFont headFont = heading->font();
    headFont.setWeight(QFont::DemiBold);
    heading->setFont(headFont);
    head->addWidget(heading, 1);
    card->addLayout(head);
    // Accepts digits only, so neither a sign nor a decimal point can be entered, while an empty
    // field stays allowed. Both fields share this one validator.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    m_images = new QLineEdit(m_thresholdsCard);
    m_images->setObjectName(QStringLiteral("adminThresholdImages"));
    m_images->setValidator(digits);
    m_images->setPlaceholderText(AdminConsoleTexts::imagesPerDay());
    m_images->setAccessibleName(AdminConsoleTexts::imagesPerDay());
    m_tokens = new QLineEdit(m_thresholdsCard);
    m_tokens->setObjectName(QStringLiteral("adminThresholdTokens"));
    m_tokens->setValidator(digits);
    m_tokens->setPlaceholderText(AdminConsoleTexts::tokensPerDay());
    m_tokens->setAccessibleName(AdminConsoleTexts::tokensPerDay());
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(10);
    // Puts a caption above the field and, if given, a unit behind it. The field changes its parent
    // to `box` through the layout.
    auto labelled = [this](const QString& label, QWidget* field, const QString& suffix) {
        auto* box = new QWidget(m_thresholdsCard);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        v->addWidget(new QLabel(label, box));
        auto* h = new QHBoxLayout;
        h->addWidget(field, 1);
        if (!suffix.isEmpty())
            h->addWidget(new QLabel(suffix, box));
        v->addLayout(h);
        return box;
    };
    fieldRow->addWidget(labelled(AdminConsoleTexts::imagesPerDay(), m_images, {}), 1);
    // The unit is part of the value's meaning: the field holds thousands, and `saveThresholds`
    // multiplies by 1000.
    fieldRow->addWidget(labelled(AdminConsoleTexts::tokensPerDay(), m_tokens, QStringLiteral("k")), 1);
    m_saveThresholds = new QPushButton(AdminConsoleTexts::save(), m_thresholdsCard);
    m_saveThresholds->setObjectName(QStringLiteral("adminThresholdSave"));
    connect(m_saveThresholds, &QPushButton::clicked, this, &AdminAiUsageTab::saveThresholds);
    m_thresholdsRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_thresholdsRow->setSpacing(10);
    m_thresholdsRow->addLayout(fieldRow, 1);
    m_thresholdsRow->addWidget(m_saveThresholds, 0, Qt::AlignRight | Qt::AlignBottom);
    card->addLayout(m_thresholdsRow);
    // The card is in no layout of the tab yet and would otherwise appear loose in its corner;
    // `rebuild` shows it once it has a place.
    m_thresholdsCard->hide();

    m_price = new AdminPriceCard(m_env.admin, m_env.fxRates, this);
    // A saved price triggers a full load, which also refills the card with the pricing then
    // returned.
    connect(m_price, &AdminPriceCard::saved, this, [this] { load(); });
    m_price->hide();

    // Has to come last, because `rebuild` handles both cards without a null check.
    load();
}

// Switches to the busy view at once and leaves the rest to a coroutine that may finish after the
// tab is gone.
void AdminAiUsageTab::load()
{
    m_loading = true;
    m_error.reset();
    rebuild();
    // Without a service there is nothing to wait for, so the list view appears with no rows and
    // not an endless busy bar.
    if (!m_env.admin) {
        m_loading = false;
        rebuild();
        return;
    }
    // The report first, then the pricing; each load shows its own answer.
    [](QPointer<AdminAiUsageTab> self, AdminService* admin, QFuture<AiUsageReport> reportFuture) -> FutureTask<void> {
        // All the coroutine needs arrives as parameters, which are copied into its frame. Captures
        // would die with the temporary lambda as soon as the call returns, long before the answers
        // arrive.
        std::optional<QString> failure;
        AiUsageReport report;
        AiPricing pricing;
        try {
            report = co_await awaitFuture(self.data(), reportFuture);
            // The pricing request starts only after this check, so a tab that has gone causes no
            // second call.
            if (!self)
                co_return;
            pricing = co_await awaitFuture(self.data(), admin->getAiPricing());
        } catch (...) {
            // Turned into text here because the current exception is available only inside the
            // handler.
            failure = errorSnackText(std::current_exception());
        }
        if (!self)
            co_return;
        if (failure) {
            self->m_error = failure;
        } else {
            // Reached only when both answers are in, so a failed pricing request shows the error
            // view even though the report had arrived.
            self->m_report = report;
            // A successful load replaces what stands in the fields with the stored limits; a
            // failed one leaves the typed text alone.
            self->m_images->setText(adminImageThresholdText(report.imageThreshold));
            self->m_tokens->setText(adminTokenThresholdText(report.tokenThreshold));
            self->m_price->fill(pricing);
        }
        // Cleared before `rebuild`, which tests this flag first and would draw the busy view
        // again.
        self->m_loading = false;
        self->rebuild();
    }(this, m_env.admin, m_env.admin->aiUsageReport(m_days));
}

void AdminAiUsageTab::chooseDays(int days)
{
    // Clicking the period that is already selected still sends a click, which must not start
    // another load.
    if (days == m_days)
        return;
    m_days = days;
    load();
}

void AdminAiUsageTab::saveThresholds()
{
    // One save at a time: the flag stays set until the coroutine below clears it, and the button
    // is disabled for the same span.
    if (m_savingThresholds || !m_env.admin)
        return;
    m_savingThresholds = true;
    m_saveThresholds->setEnabled(false);
    m_saveThresholds->setText(QStringLiteral("…"));
    const qint64 images = adminParseThreshold(m_images->text());
    // The reverse of `adminTokenThresholdText`: "250" in the field is sent as 250000.
    const qint64 tokens = adminParseThreshold(m_tokens->text()) * 1000;
    [](QPointer<AdminAiUsageTab> self, QFuture<bool> future) -> FutureTask<void> {
        bool ok = false;
        std::exception_ptr failure;
        try {
            ok = co_await awaitFuture(self.data(), future);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        // Done before the outcome is looked at, so the button works again after success, refusal
        // and exception alike.
        self->m_savingThresholds = false;
        self->m_saveThresholds->setEnabled(true);
        self->m_saveThresholds->setText(AdminConsoleTexts::save());
        if (failure) {
            showErrorSnackBar(self, failure);
        } else if (ok) {
            showSnack(self, AdminConsoleTexts::thresholdsSaved(), SnackKind::success);
            // The `overThreshold` flags come with the report, so a fresh one is fetched once the
            // limits have changed.
            self->load();
        } else {
            showSnack(self, AdminConsoleTexts::saveFailed(), SnackKind::error);
        }
    }(this, m_env.admin->setUsageThresholds(images, tokens));
}

void AdminAiUsageTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void AdminAiUsageTab::arrange()
{
    // The margin counts on both sides: a tab 1200 px wide gives 900 - 32 = 868, one 500 px wide
    // gives 468.
    const int listWidth = std::min(width(), kAiUsageListWidth) - 2 * kAiUsageListMargin;
    const bool controlsWide = listWidth >= 480;
    // The 28 are the card's own side margins, 14 px each. At a tab width of 500 this leaves 440,
    // so the fields stay beside the button while the controls row, with 468 of the needed 480, is
    // already stacked.
    const bool thresholdsWide = listWidth - 28 >= 420;
    // The row exists only in the list view. The flag is stored below in any case, so the next
    // `rebuild` creates the row in the right direction.
    if (m_controlsRow && controlsWide != m_controlsWide)
        m_controlsRow->setDirection(controlsWide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_controlsWide = controlsWide;
    if (thresholdsWide != m_thresholdsWide) {
        m_thresholdsRow->setDirection(thresholdsWide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        // Side by side, the button sits at the bottom to line up with the fields under their
        // captions; stacked, only the right edge matters.
        m_thresholdsRow->setAlignment(m_saveThresholds,
                                      thresholdsWide ? Qt::AlignRight | Qt::AlignBottom : Qt::AlignRight);
    }
    m_thresholdsWide = thresholdsWide;
    m_price->setWideLayout(listWidth - 28 >= 480);
}

// Draws the state that `load` has left in the members. The content is replaced as a whole, so no
// view has to undo another.
void AdminAiUsageTab::rebuild()
{
    // Keep the cards that hold the fields out of the list that goes.
    m_thresholdsCard->hide();
    m_thresholdsCard->setParent(this);
    m_price->hide();
    m_price->setParent(this);
    if (m_content) {
        // Hidden at once, because the deferred deletion leaves the old content in the layout until
        // the event loop gets to it.
        m_content->hide();
        m_content->deleteLater();
    }
    // The old row goes with the old content, and a resize during the busy or error view would
    // otherwise reach a dead layout.
    m_controlsRow = nullptr;
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto* outer = new QVBoxLayout(m_content);
    outer->setContentsMargins(0, 0, 0, 0);
    // Loading outranks an error, and an error outranks the list. Both early returns leave the two
    // cards hidden and parented to the tab.
    if (m_loading) {
        auto* busy = admin_console::busyBar(m_content, 160, QStringLiteral("adminAiUsageBusy"));
        outer->addWidget(busy, 0, Qt::AlignCenter);
        m_content->show();
        return;
    }
    if (m_error) {
        outer->addStretch(1);
        auto* icon = new QLabel(m_content);
        if (materialicons::available())
            icon->setPixmap(materialicons::pixmap(QStringLiteral("error"), uicolor::error(this), 40));
        outer->addWidget(icon, 0, Qt::AlignCenter);
        auto* text = new QLabel(*m_error, m_content);
        text->setObjectName(QStringLiteral("adminAiUsageError"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        outer->addWidget(text, 0, Qt::AlignCenter);
        auto* retry = new QPushButton(AdminConsoleTexts::reload(), m_content);
        retry->setObjectName(QStringLiteral("adminAiUsageRetry"));
        if (materialicons::available())
            retry->setIcon(materialicons::icon(QStringLiteral("refresh"), uicolor::text(this), 18));
        // Queued, so that the button's click handling is over before `load` discards the content
        // the button belongs to.
        connect(retry, &QPushButton::clicked, this,
                [this] { QMetaObject::invokeMethod(this, [this] { load(); }, Qt::QueuedConnection); });
        outer->addWidget(retry, 0, Qt::AlignCenter);
        outer->addStretch(1);
        m_content->show();
        return;
    }

    // With no report stored, an empty one stands in and leads to the "no usage" text further down.
    const AiUsageReport report = m_report.value_or(AiUsageReport{});
    auto* scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* column = new QWidget;
    auto* list = new QVBoxLayout(column);
    list->setContentsMargins(kAiUsageListMargin, kAiUsageListMargin, kAiUsageListMargin, kAiUsageListMargin);
    list->setSpacing(12);

    // Controls: flagged count, period and refresh.
    const int flagged = adminFlaggedCount(report);
    auto* summary = new QLabel(flagged == 0 ? AdminConsoleTexts::noFlags()
                                            : uiTexts(this).adminConsoleFlaggedAccounts(flagged),
                               column);
    summary->setObjectName(QStringLiteral("adminAiFlagged"));
    QFont summaryFont = summary->font();
    summaryFont = uifont::scaled(summaryFont, 1.15);
    summaryFont.setBold(true);
    summary->setFont(summaryFont);
    if (flagged > 0)
        summary->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::error(this).name()));
    auto* choices = new QWidget(column);
    auto* choiceRow = new QHBoxLayout(choices);
    choiceRow->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(choices);
    // The number of days doubles as the button's id, which is what the group hands to
    // `chooseDays`. The buttons are new on each rebuild, so the checked one is restored from
    // `m_days`.
    for (int d : {7, 14, 30}) {
        auto* choice = new QPushButton(AdminConsoleTexts::days(d), choices);
        choice->setObjectName(QStringLiteral("adminAiDays%1").arg(d));
        choice->setCheckable(true);
        choice->setChecked(d == m_days);
        group->addButton(choice, d);
        choiceRow->addWidget(choice);
    }
    // Queued for the same reason as the retry button: `chooseDays` reloads and thereby discards
    // these buttons.
    connect(group, &QButtonGroup::idClicked, this, [this](int d) {
        QMetaObject::invokeMethod(this, [this, d] { chooseDays(d); }, Qt::QueuedConnection);
    });
    auto* refresh = new QToolButton(choices);
    refresh->setObjectName(QStringLiteral("adminAiRefresh"));
    refresh->setToolTip(AdminConsoleTexts::refresh());
    refresh->setAutoRaise(true);
    if (materialicons::available())
        refresh->setIcon(materialicons::icon(QStringLiteral("refresh"), uicolor::text(this), 20));
    else
        refresh->setText(AdminConsoleTexts::refresh());
    connect(refresh, &QToolButton::clicked, this,
            [this] { QMetaObject::invokeMethod(this, [this] { load(); }, Qt::QueuedConnection); });
    choiceRow->addWidget(refresh);
    // Lets the period buttons scroll sideways when the tab is too narrow for them. The minimum
    // height keeps them from being cut off, and the maximum width leaves spare room to the
    // summary.
    auto* narrowScroll = new QScrollArea(column);
    narrowScroll->setFrameShape(QFrame::NoFrame);
    narrowScroll->setWidgetResizable(true);
    narrowScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    narrowScroll->setWidget(choices);
    narrowScroll->setMinimumHeight(choices->sizeHint().height() + 4);
    narrowScroll->setMaximumWidth(choices->sizeHint().width() + 4);
    // Starts from the direction last worked out; the `arrange` call at the end corrects it if the
    // width calls for another.
    m_controlsRow = new QBoxLayout(m_controlsWide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_controlsRow->setSpacing(8);
    m_controlsRow->addWidget(summary, 1);
    m_controlsRow->addWidget(narrowScroll);
    list->addLayout(m_controlsRow);

    m_thresholdsCard->setParent(column);
    list->addWidget(m_thresholdsCard);
    // Needed because changing a widget's parent hides it.
    m_thresholdsCard->show();
    m_price->setParent(column);
    list->addWidget(m_price);
    m_price->show();

    if (report.rows.isEmpty()) {
        auto* none = new QLabel(AdminConsoleTexts::noUsage(), column);
        none->setObjectName(QStringLiteral("adminAiNoUsage"));
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(0, 48, 0, 48);
        list->addWidget(none);
    } else {
        auto* rows = new QVBoxLayout;
        rows->setSpacing(8);
        // Uses the days stated in the report, not `m_days`, so the text on a card matches the
        // figures it came with.
        for (const AiConsumer& row : report.rows)
            rows->addWidget(consumerCard(row, report.days, column));
        list->addLayout(rows);
    }
    list->addStretch(1);
    scroll->setWidget(admin_console::centredColumn(column, kAiUsageListWidth));
    outer->addWidget(scroll);
    m_content->show();
    arrange();
}

QWidget* AdminAiUsageTab::consumerCard(const AiConsumer& row, qint64 days, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("adminConsumerCard"));
    card->setFrameShape(QFrame::StyledPanel);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(14, 10, 14, 10);
    auto* top = new QHBoxLayout;
    auto* email = new QLabel(row.email, card);
    email->setObjectName(QStringLiteral("adminConsumerEmail"));
    QFont emailFont = email->font();
    emailFont.setWeight(QFont::DemiBold);
    email->setFont(emailFont);
    email->setMinimumWidth(40);
    // The address gives up its preferred width, so a long one is cut down to as little as 40 px
    // and cannot push the chips out of the card.
    email->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(email, 1);
    if (row.overThreshold)
        top->addWidget(aiUsageFlagChip(AdminConsoleTexts::chipLimit(), uicolor::error(this), card));
    if (row.anomaly) {
        top->addSpacing(6);
        top->addWidget(aiUsageFlagChip(AdminConsoleTexts::chipAnomaly(), kAiUsageAnomalyOrange, card));
    }
    v->addLayout(top);
    v->addSpacing(8);
    // Either flag colours both values, images and tokens, since the flags do not say which of the
    // two caused them.
    const bool highlighted = row.anomaly || row.overThreshold;
    const AppLocalizations& t = uiTexts(this);
    // Builds one usage figure: an icon, today's value in bold and a muted detail line that may
    // wrap.
    auto block = [&](const char* icon, const QString& label, const QString& value, const QString& detail) {
        auto* box = new QWidget(card);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        auto* i = new QLabel(box);
        if (materialicons::available())
            i->setPixmap(materialicons::pixmap(QString::fromLatin1(icon), uicolor::muted(this), 16));
        h->addWidget(i, 0, Qt::AlignTop);
        h->addSpacing(6);
        auto* col = new QVBoxLayout;
        col->setSpacing(0);
        auto* first = new QLabel(box);
        first->setObjectName(QStringLiteral("adminUsageValue"));
        const QColor valueColour = highlighted ? uicolor::error(this) : uicolor::text(this);
        // The value is escaped because it goes into markup. Passing all four texts to one `arg`
        // call fills them in a single pass, so a percent sign in one of them is not taken for a
        // placeholder.
        first->setText(QStringLiteral("<span style=\"font-weight:bold; font-size:15px; color:%1\">%2 </span>"
                                      "<span style=\"color:%3\">%4</span>")
                           .arg(valueColour.name(), value.toHtmlEscaped(), uicolor::muted(this).name(),
                                AdminConsoleTexts::today()));
        col->addWidget(first);
        auto* second = new QLabel(t.adminConsoleUsageBlockLabelDetail(label, detail), box);
        second->setObjectName(QStringLiteral("adminUsageDetail"));
        second->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(this).name()));
        second->setWordWrap(true);
        col->addWidget(second);
        h->addLayout(col, 1);
        return box;
    };
    auto* blocks = new QHBoxLayout;
    // Image counts are written out in full with a one-decimal average, while the token block sends
    // its three figures through `formatTokens`. Equal stretch gives both blocks half the width.
    blocks->addWidget(block("image", AdminConsoleTexts::seriesImages(), QString::number(row.imagesToday),
                            t.adminConsoleUsageDetail(adminAverageText(row.imagesAvg),
                                                      QString::number(row.imagesWindow), days)),
                      1);
    blocks->addWidget(block("text_fields", AdminConsoleTexts::textTokens(),
                            admin_console::formatTokens(row.tokensToday),
                            t.adminConsoleUsageDetail(admin_console::formatTokens(row.tokensAvg),
                                                      admin_console::formatTokens(row.tokensWindow), days)),
                      1);
    v->addLayout(blocks);
    return card;
}

#include "moc_admin_ai_usage_tab.cpp"
