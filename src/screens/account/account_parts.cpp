/*
 * Supplies the widgets an account screen is put together from, one per account situation, plus the
 * refresh button and the delete confirmation. Account state lives in the CloudProvider passed in
 * by reference, which must outlive the widgets that keep it. The account card redraws itself from
 * that provider on its changed signal, and the widgets call back into it to sync or to reload the
 * profile. Signing out, deleting the account and opening the settings are not carried out here:
 * they leave as signals or as the dialog's result for the owner to act on.
 */
#include "screens/account/account_parts.h"

#include "l10n/app_localizations.h"
#include "providers/cloud_provider.h"
#include "screens/account/account_status_screen.h"
#include "screens/cloud_account/cloud_login_form.h"
#include "theme/material_icons.h"
#include "widgets/cloud_sync_toggle.h"
#include "widgets/flow_layout.h"
#include "widgets/modal_screen.h"
#include "widgets/resizable_views.h"
#include "widgets/status_views.h"
#include "widgets/sync_progress.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Also the fixed size of the sync icon's label, whose pixmap refresh() draws again at this size;
// if the two differ, the icon is cut off or no longer fills its place.
constexpr int kAccountIconSize = 22;

/// A rounded card surface; `background` empty: the theme's quiet surface.
QFrame* accountCard(const QString& name, QWidget* parent, const QColor& background = {})
{
    auto* card = new QFrame(parent);
    card->setObjectName(name);
    const QColor fill = background.isValid() ? background
                                             : uicolor::withAlpha(uicolor::outlineVariant(parent), 0.22);
    // The #name selector confines the style to this frame; without it the background and the
    // rounding would spread to the widgets inside. HexArgb keeps the alpha, which the plain name()
    // form drops.
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 12px; }")
                            .arg(name, fill.name(QColor::HexArgb)));
    return card;
}

QLabel* accountIcon(const QString& name, const QColor& color, QWidget* parent, int size = kAccountIconSize)
{
    auto* icon = new QLabel(parent);
    icon->setPixmap(materialicons::pixmap(name, color, size));
    icon->setFixedSize(size, size);
    return icon;
}

QLabel* accountBold(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The account's e-mail address is shown through such a label; plain text keeps QLabel from
    // reading markup in it.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* accountMuted(const QString& text, QWidget* parent, bool small)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, uicolor::muted(parent));
    label->setPalette(palette);
    if (small) {
        QFont font = label->font();
        font = uifont::scaled(font, 0.9);
        label->setFont(font);
    }
    return label;
}

QFrame* accountDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    // With the Plain shadow QFrame draws the line in its foreground colour, which is why the style
    // sheet sets color and not background.
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::outlineVariant(parent).name(QColor::HexArgb)));
    return line;
}

/// A filled button in `fill` with text in `text`.
void accountFilled(QPushButton* button, const QColor& fill, const QColor& text)
{
    // The enabled colours are written as opaque #RRGGBB; the disabled rule needs HexArgb to carry
    // the alpha of 0.35 and 0.7. Without that rule a disabled button would keep the enabled
    // colours, and the delete dialog's locked confirm button would look ready to press.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 18px;"
                                         " padding: 8px 20px; } QPushButton:disabled { background: %3; color: %4; }")
                              .arg(fill.name(), text.name(),
                                   uicolor::withAlpha(fill, 0.35).name(QColor::HexArgb),
                                   uicolor::withAlpha(text, 0.7).name(QColor::HexArgb)));
}

/// The colour of the sync icon while local changes wait for the cloud.
QColor accountPendingColor(const QWidget* w)
{
    // A warm accent next to the primary colour, readable on light and dark surfaces.
    const QColor primary = uicolor::primary(w);
    // Turns the hue by 150 degrees: 40 becomes 190, while 210 becomes 360 and wraps to 0. A grey
    // primary has hue -1 in Qt and ends at 149, still a valid hue. Saturation is fixed at 150;
    // lightness is 150 for a primary darker than 128, otherwise 110.
    return QColor::fromHsl((primary.hslHue() + 150) % 360, 150, primary.lightness() < 128 ? 150 : 110);
}

} // namespace

// --- AccountEmptyWithSettings ------------------------------------------------------

AccountEmptyWithSettings::AccountEmptyWithSettings(bool offersSettings, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("accountEmpty"));
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* column = new QVBoxLayout(this);
    // This stretch and the one at the end share the spare height, which keeps the block vertically
    // centred with or without the settings button.
    column->addStretch(1);
    column->addWidget(new EmptyState(QStringLiteral("☁"), t.accountScreenNotSetUpTitle(),
                                     t.accountScreenNotSetUpMessage(), QStringLiteral("assets/ui/leer-anmelden.webp"),
                                     this));
    if (offersSettings) {
        m_settings = new QPushButton(materialicons::icon(QStringLiteral("settings"), uicolor::surface(this), 18),
                                     t.accountScreenOpenSettings(), this);
        m_settings->setObjectName(QStringLiteral("accountOpenSettings"));
        accountFilled(m_settings, uicolor::primary(this), uicolor::surface(this));
        connect(m_settings, &QPushButton::clicked, this, &AccountEmptyWithSettings::settingsRequested);
        column->addWidget(m_settings, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

// --- AccountSignedOutView ----------------------------------------------------------

AccountSignedOutView::AccountSignedOutView(CloudProvider& cloud, LayoutPrefs* prefs, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("accountSignedOut"));
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    QFrame* card = accountCard(QStringLiteral("accountSignedOutCard"), this);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(accountIcon(QStringLiteral("cloud_sync"), uicolor::primary(this), card));
    head->addWidget(accountBold(t.accountScreenSignedOutTitle(), card), 1);
    layout->addLayout(head);
    layout->addWidget(accountMuted(t.accountScreenSignedOutText(), card, false));

    // The holder is asked for a manual sync; it decides whether one may run now.
    CloudProvider* holder = &cloud;
    m_form = new CloudLoginForm(cloud, card);
    // The holder serves as the context object, so the call does not depend on this view: Qt
    // removes the connection when the form or the holder is destroyed, whichever goes first, and
    // the captured pointer is not used after that.
    QObject::connect(m_form, &CloudLoginForm::succeeded, holder, [holder] { holder->syncNow(); });
    layout->addWidget(m_form);
    if (prefs) {
        layout->addWidget(accountDivider(card));
        m_toggle = new CloudSyncToggle(cloud, *prefs, {}, card);
        layout->addWidget(m_toggle);
    }
    outer->addWidget(card);
    outer->addStretch(1);
}

// --- AccountBlockedBanner ----------------------------------------------------------

AccountBlockedBanner::AccountBlockedBanner(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("accountBlocked"));
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const QColor error = uicolor::error(this);
    // A fill at 14 % opacity lets the surface behind show through, so the texts can keep their
    // normal colour while the icon takes the full error colour.
    QFrame* card = accountCard(QStringLiteral("accountBlockedCard"), this, uicolor::withAlpha(error, 0.14));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    // Top alignment keeps the icon beside the title; centred, it would slide down as the text
    // wraps onto more lines.
    row->addWidget(accountIcon(QStringLiteral("block"), error, card), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(accountBold(t.accountScreenBlockedTitle(), card));
    auto* text = new QLabel(t.accountScreenBlockedText(), card);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    QFont small = text->font();
    small = uifont::scaled(small, 0.9);
    text->setFont(small);
    texts->addWidget(text);
    row->addLayout(texts, 1);
    outer->addWidget(card);
}

// --- AccountActionsCard ------------------------------------------------------------

AccountActionsCard::AccountActionsCard(CloudProvider& cloud, LayoutPrefs* prefs, QWidget* parent)
    : QWidget(parent)
    , m_cloud(cloud)
{
    setObjectName(QStringLiteral("accountActions"));
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QFrame* frame = accountCard(QStringLiteral("accountActionsCard"), this);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(12, 8, 12, 12);
    // The body comes from a callback, so a folded card can do without it. An open card calls
    // buildBody during this very construction, before m_card is assigned, so code reached from
    // buildBody must cope with a null m_card.
    m_card = new CollapsibleCard(QStringLiteral("👤"), t.accountScreenCardTitle(), QStringLiteral("account.actions"),
                                 prefs, [this] { return buildBody(); }, true, QString(), nullptr, frame);
    frameLayout->addWidget(m_card);
    outer->addWidget(frame);
    connect(&m_cloud, &CloudProvider::changed, this, &AccountActionsCard::refresh);
    // Still needed when the body was already built above: that refresh() ran with m_card null and
    // could not set the summary. For a card that starts folded this is the first refresh.
    refresh();
}

QString AccountActionsCard::syncText() const { return accountSyncStateText(m_cloud, uiTexts(this)); }

QString AccountActionsCard::summaryText() const
{
    // Both a missing user and a user without an address give an empty string here, and the sync
    // state then stands in for it.
    const QString email = m_cloud.user() ? m_cloud.user()->email : QString();
    return email.isEmpty() ? syncText() : email;
}

QWidget* AccountActionsCard::buildBody()
{
    const AppLocalizations& t = uiTexts(this);
    // Returned without a parent, so the caller has to adopt it. The view pointers set below refer
    // to its children, so the body has to live as long as the card goes on refreshing them.
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(10);

    // refresh() takes a non-null m_emailRow to mean that the whole body exists. Nothing between
    // here and the refresh() call at the end may therefore trigger it, or it would reach labels
    // and buttons that are still null.
    m_emailRow = new QWidget(body);
    auto* emailLine = new QHBoxLayout(m_emailRow);
    emailLine->setContentsMargins(0, 0, 0, 0);
    emailLine->setSpacing(10);
    emailLine->addWidget(accountIcon(QStringLiteral("person"), uicolor::muted(this), m_emailRow));
    m_email = accountBold(QString(), m_emailRow);
    m_email->setObjectName(QStringLiteral("accountEmail"));
    m_email->setTextInteractionFlags(Qt::TextSelectableByMouse);
    emailLine->addWidget(m_email, 1);
    layout->addWidget(m_emailRow);

    auto* syncLine = new QHBoxLayout;
    syncLine->setSpacing(10);
    m_syncIcon = new QLabel(body);
    m_syncIcon->setFixedSize(kAccountIconSize, kAccountIconSize);
    syncLine->addWidget(m_syncIcon);
    m_syncLabel = accountMuted(QString(), body, true);
    m_syncLabel->setObjectName(QStringLiteral("accountSyncText"));
    syncLine->addWidget(m_syncLabel, 1);
    m_syncButton = new QPushButton(materialicons::icon(QStringLiteral("sync"), uicolor::primary(this), 18),
                                   t.accountScreenSyncNow(), body);
    m_syncButton->setObjectName(QStringLiteral("accountSyncNow"));
    m_syncButton->setFlat(true);
    connect(m_syncButton, &QPushButton::clicked, this, [this] { m_cloud.syncNow(); });
    syncLine->addWidget(m_syncButton);
    layout->addLayout(syncLine);

    // Receives the provider itself, so refresh() has no need to update it.
    m_progress = new SyncProgress(m_cloud, body);
    layout->addWidget(m_progress);
    layout->addWidget(accountDivider(body));

    auto* actions = new QWidget(body);
    auto* flow = new FlowLayout(actions, 8);
    m_signOut = new QPushButton(materialicons::icon(QStringLiteral("logout"), uicolor::text(this), 18),
                                t.accountScreenSignOut(), actions);
    m_signOut->setObjectName(QStringLiteral("accountSignOut"));
    m_signOut->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 18px;"
                                            " padding: 7px 18px; background: transparent; }")
                                 .arg(uicolor::outlineVariant(this).name(QColor::HexArgb)));
    connect(m_signOut, &QPushButton::clicked, this, &AccountActionsCard::signOutRequested);
    flow->addWidget(m_signOut);
    const QColor error = uicolor::error(this);
    m_delete = new QPushButton(materialicons::icon(QStringLiteral("delete_forever"), error, 18),
                               t.accountScreenDelete(), actions);
    m_delete->setObjectName(QStringLiteral("accountDelete"));
    m_delete->setFlat(true);
    m_delete->setStyleSheet(QStringLiteral("QPushButton { color: %1; padding: 7px 12px; }").arg(error.name()));
    connect(m_delete, &QPushButton::clicked, this, &AccountActionsCard::deleteRequested);
    flow->addWidget(m_delete);
    layout->addWidget(actions);

    // The labels and the sync icon were made empty above; this fills them from the provider at
    // once instead of leaving them blank until the next changed signal.
    refresh();
    return body;
}

// Works in two stages: the summary and the pending flag first, then the body's views if they
// exist. The values are read afresh from the provider on each call, so repeated calls do no harm
// and the caller need not say what changed.
void AccountActionsCard::refresh()
{
    // Null while the card itself is being made (an open card builds its body then).
    if (m_card)
        m_card->setSummary(summaryText());
    // Set before the early return, so showsPending() follows the provider even if the body was
    // never built.
    m_pending = m_cloud.hasPendingChanges();
    if (!m_emailRow)
        return;
    const QString email = m_cloud.user() ? m_cloud.user()->email : QString();
    // An account without an address loses the whole row, icon included, instead of showing a blank
    // line.
    m_emailRow->setVisible(!email.isEmpty());
    m_email->setText(email);
    // The colour is part of the rendered pixmap, so a changed pending state needs a new one: the
    // accent while changes wait, the muted tone otherwise.
    m_syncIcon->setPixmap(materialicons::pixmap(QStringLiteral("sync"),
                                                m_pending ? accountPendingColor(this) : uicolor::muted(this), kAccountIconSize));
    m_syncLabel->setText(syncText());
    // The button stays off during a running sync and comes back with the first refresh that sees
    // another status.
    m_syncButton->setEnabled(m_cloud.status() != SyncStatus::syncing);
}

// --- AccountRefreshButton ----------------------------------------------------------

AccountRefreshButton::AccountRefreshButton(CloudProvider& cloud, QWidget* parent)
    : QWidget(parent)
    , m_cloud(cloud)
{
    setObjectName(QStringLiteral("accountRefresh"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("accountRefreshButton"));
    m_button->setAutoRaise(true);
    m_button->setIcon(materialicons::icon(QStringLiteral("refresh"), uicolor::text(this), kAccountIconSize));
    m_button->setIconSize(QSize(kAccountIconSize, kAccountIconSize));
    m_button->setToolTip(uiTexts(parent ? static_cast<QObject*>(parent) : this).accountScreenRefresh());
    connect(m_button, &QToolButton::clicked, this, &AccountRefreshButton::press);
    row->addWidget(m_button);
    m_spinner = createSpinnerArc(18, 2, this);
    m_spinner->setObjectName(QStringLiteral("accountRefreshBusy"));
    row->addWidget(m_spinner);
    // Button and spinner both sit in the row; as m_loading starts out false, this first call hides
    // the spinner.
    apply();
}

void AccountRefreshButton::press()
{
    // runLoad raises m_loading before it waits and clears it afterwards, so a press in between
    // ends here and no second load starts.
    if (m_loading)
        return;
    runLoad();
}

// press() ignores the returned task, so nobody there would handle an exception. The call to
// refreshProfile() stands inside the try as well, so a failure while starting the load is caught
// just like one during the wait. Either way the closing lines run; without them the spinner would
// stay and press() would refuse every later click.
FutureTask<void> AccountRefreshButton::runLoad()
{
    m_loading = true;
    apply();
    try {
        // Dropped (not resumed) when the button is gone by then.
        co_await awaitFuture(this, m_cloud.refreshProfile());
    } catch (...) {
        // A failed load leaves the profile empty; the body shows that.
    }
    m_loading = false;
    apply();
}

// Shows exactly one of the two, so the ring takes the button's place. It has to follow each change
// of m_loading, which does not update the view by itself.
void AccountRefreshButton::apply()
{
    m_button->setVisible(!m_loading);
    m_spinner->setVisible(m_loading);
}

// --- AccountDeleteDialog -----------------------------------------------------------

AccountDeleteDialog::AccountDeleteDialog(const QString& email, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("accountDeleteDialog"));
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    // Worked out once and kept: the hint, the placeholder and the later comparison all use this
    // string, so what the user is asked to type is also what gets compared.
    m_expected = accountDeleteConfirmText(email, t);
    setWindowTitle(t.accountScreenDeleteTitle());
    const QColor error = uicolor::error(this);

    auto* root = new QVBoxLayout(this);
    root->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(accountIcon(QStringLiteral("warning"), error, this, 26));
    head->addWidget(dialogHeading(t.accountScreenDeleteTitle(), this), 1);
    root->addLayout(head);

    auto* content = new QWidget(this);
    // Gives the word-wrapped labels a definite width to break their lines at; the dialog then
    // grows in height with longer texts, not in width.
    content->setFixedWidth(kContentWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* text = new QLabel(t.accountScreenDeleteText(), content);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addWidget(accountMuted(t.accountScreenDeleteLocalNote(), content, true));
    auto* caption = new QLabel(t.accountDeleteConfirmHint(m_expected), content);
    caption->setTextFormat(Qt::PlainText);
    caption->setWordWrap(true);
    column->addWidget(caption);
    m_field = new QLineEdit(content);
    m_field->setObjectName(QStringLiteral("accountDeleteField"));
    m_field->setPlaceholderText(m_expected);
    m_field->setAccessibleName(caption->text());
    // No completion or correction: the text must be typed as it is.
    m_field->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    m_field->addAction(materialicons::icon(QStringLiteral("mail"), uicolor::muted(this), 18),
                       QLineEdit::LeadingPosition);
    caption->setBuddy(m_field);
    column->addWidget(m_field);
    root->addWidget(content);
    // Narrow windows get a narrower dialog.
    applyDialogWidth(content, kContentWidth, parent);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(t.accountScreenCancel(), this);
    m_cancel->setObjectName(QStringLiteral("accountDeleteCancel"));
    m_cancel->setFlat(true);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the field
    // would then also click one of them. With both switched off, Enter is handled by the
    // returnPressed connection alone.
    m_cancel->setAutoDefault(false);
    m_confirm = new QPushButton(t.accountScreenDeleteConfirm(), this);
    m_confirm->setObjectName(QStringLiteral("accountDeleteConfirm"));
    m_confirm->setAutoDefault(false);
    accountFilled(m_confirm, error, uicolor::onError(this));
    // The field starts empty and sends no textChanged for that, so the locked state has to be set
    // by hand.
    m_confirm->setEnabled(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    root->addLayout(buttons);

    // Runs on each edit, so the button is locked again as soon as a matching text is changed into
    // one that no longer matches.
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString& typed) { m_confirm->setEnabled(accountDeleteConfirmed(typed, m_expected)); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // Enter asks the button's state instead of comparing again, so keyboard and mouse obey the
        // same condition; with a text that does not match, Enter does nothing.
        if (m_confirm->isEnabled())
            accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    // Set before the dialog is shown; Qt remembers the widget and gives it the focus once the
    // window becomes active, so typing can start straight away.
    m_field->setFocus(Qt::OtherFocusReason);
}

#include "moc_account_parts.cpp"
