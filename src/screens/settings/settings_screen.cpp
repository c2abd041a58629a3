/*
 * Builds the settings window as a stack whose first page is a scrolling list of sections and whose
 * optional second page holds the print-service settings. The constructor calls build() once,
 * connects the change signals of the holders it was given to refresh(), then runs refresh()
 * itself. From then on refresh() pulls state from the holders into the widgets and ends in
 * applyWidth(), which resizing calls as well. Bodies of the foldable cards come from builder
 * lambdas, so the pointers to their sections can still be null and are checked before use. The
 * close button and a finished sign-out both end in close().
 */
#include "screens/settings/settings_screen.h"

#include "l10n/app_localizations.h"
#include "providers/cloud_provider.h"
#include "providers/layout_visibility_provider.h"
#include "providers/settings_provider.h"
#include "screens/settings/settings_cloud_card.h"
#include "screens/settings/settings_rows.h"
#include "services/screenshot/screenshot_controller.h"
#include "services/settings/layout_prefs.h"
#include "theme/material_icons.h"
#include "widgets/modal_screen.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// When the Material icons are not available the button shows `fallback` as text instead. The
// tooltip doubles as the accessible name, because neither an icon nor a bare symbol tells a screen
// reader what the button does.
QToolButton* barButton(const QString& icon, const QString& fallback, const QString& tooltip, const QString& name,
                       QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    if (materialicons::available()) {
        button->setIcon(materialicons::icon(icon, uicolor::text(parent), 22));
        button->setIconSize(QSize(22, 22));
    } else {
        button->setText(fallback);
    }
    return button;
}

/// A plain card frame around a body (the "OpenAI" card's body has two parts).
QWidget* column(QWidget* parent, const QList<QWidget*>& parts)
{
    auto* body = new QWidget(parent);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (QWidget* part : parts) {
        // The parts arrive without a parent; from here on the body owns them and deletes them with
        // itself.
        part->setParent(body);
        layout->addWidget(part);
    }
    return body;
}

QFrame* cardDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

} // namespace

SettingsScreen::SettingsScreen(SettingsScreenDeps deps, QWidget* parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("settingsScreen"));
    // Has to come before the connections and the first refresh(), which uses m_banner, m_signOut,
    // m_body and m_scroll without a null check.
    build();
    // `deps` has been moved from by now, so the holders are read from m_deps. Each of them may be
    // null, and then its signal is simply not connected.
    const SettingsOptionsDeps& o = m_deps.options;
    if (o.settings)
        connect(o.settings, &SettingsProvider::changed, this, &SettingsScreen::refresh);
    if (o.visibility)
        connect(o.visibility, &LayoutVisibilityProvider::changed, this, &SettingsScreen::refresh);
    if (o.cloud)
        connect(o.cloud, &CloudProvider::changed, this, &SettingsScreen::refresh);
    if (o.screenshots)
        connect(o.screenshots, &ScreenshotController::changed, this, &SettingsScreen::refresh);
    refresh();
}

// Runs once, from the constructor. The order of the addSection() calls is the order on screen, and
// sectionOrder() reports the same sequence.
void SettingsScreen::build()
{
    const AppLocalizations& t = uiTexts(this);
    auto* stackLayout = new QVBoxLayout(this);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    stackLayout->addWidget(m_stack);
    auto* listPage = new QWidget(m_stack);
    // The list must be the first page added, because closePushedPage() returns to index 0.
    m_stack->addWidget(listPage);
    auto* outer = new QVBoxLayout(listPage);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // App bar: title, no back arrow; "Abmelden" (review sessions) and "Schließen".
    auto* bar = new QWidget(listPage);
    bar->setObjectName(QStringLiteral("settingsAppBar"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(20, 10, 10, 10);
    auto* title = new QLabel(t.settingsScrTitle(), bar);
    title->setObjectName(QStringLiteral("settingsTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    barLayout->addWidget(title, 1);
    m_signOut = barButton(QStringLiteral("logout"), t.settingsScrSignOut(), t.settingsScrSignOut(),
                          QStringLiteral("settingsSignOut"), bar);
    // signOut() is a coroutine task; the lambda drops the returned task, since success and failure
    // are both handled inside it.
    connect(m_signOut, &QToolButton::clicked, this, [this] { signOut(); });
    barLayout->addWidget(m_signOut);
    m_closeButton = barButton(QStringLiteral("close"), QStringLiteral("✕"), t.settingsScrClose(),
                              QStringLiteral("settingsClose"), bar);
    connect(m_closeButton, &QToolButton::clicked, this, &SettingsScreen::close);
    markModalCloseButton(m_closeButton);
    barLayout->addWidget(m_closeButton);
    outer->addWidget(bar);

    m_scroll = new QScrollArea(listPage);
    m_scroll->setObjectName(QStringLiteral("settingsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_scroll);
    // This layout's spacing is the gap between banner and body, while m_list further down spaces
    // the sections. applyWidth() has to set both, or the banner would keep the wide gap in a
    // narrow window.
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(16, 8, 16, 24);
    contentLayout->setSpacing(kGap);
    m_banner = new ReadOnlyBanner(content);
    m_banner->setObjectName(QStringLiteral("settingsReadOnlyBanner"));
    contentLayout->addWidget(m_banner);
    // Everything below the banner: disabled as a whole in a review session,
    // so neither pointer nor keyboard can change a setting.
    m_body = new QWidget(content);
    m_body->setObjectName(QStringLiteral("settingsBody"));
    m_list = new QVBoxLayout(m_body);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(kGap);
    contentLayout->addWidget(m_body);
    // Takes up spare height, so that a short list stays at the top instead of being stretched over
    // the viewport.
    contentLayout->addStretch(1);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);

    LayoutPrefs* prefs = m_deps.options.prefs;
    // 1. Author and publisher.
    SettingsAreas* areas = m_deps.areas.get();
    if (areas)
        addSection(areas->makeImprintCard(m_body), QStringLiteral("imprint"));
    // 2. Author manager.
    if (areas && areas->offers(SettingsAreas::Link::authorManager)) {
        auto* card = new SettingsLinkCard(QStringLiteral("👥"), t.settingsScrAuthorsTitle(),
                                          t.settingsScrAuthorsSubtitle(), m_body);
        connect(card, &SettingsLinkCard::activated, this, [this, areas] { areas->showAuthorManager(this); });
        addSection(card, QStringLiteral("authors"));
    }
    // 3. Print service.
    if (areas && areas->offers(SettingsAreas::Link::podSettings)) {
        auto* card = new SettingsLinkCard(QStringLiteral("🖨"), t.settingsScrPodTitle(), t.settingsScrPodSubtitle(),
                                          m_body);
        connect(card, &SettingsLinkCard::activated, this, &SettingsScreen::openPodSettings);
        addSection(card, QStringLiteral("pod"));
    }
    // 4. Cloud account (only with a backend; see refresh()).
    if (areas) {
        // Kept in a member besides m_sections because refresh() shows and hides this card with the
        // backend. If the factory returns null, no section is added and refresh() skips it.
        m_cloudCard = areas->makeCloudCard(m_body);
        if (m_cloudCard)
            addSection(m_cloudCard, QStringLiteral("cloud"));
    }
    // 5. "OpenAI": the key, then the image options.
    {
        SettingsKeySection::KeyReader reader = m_deps.readApiKey;
        auto* openAiCard = new CollapsibleCard(
            QStringLiteral("🤖"), t.settingsScrOpenAiCard(), QStringLiteral("settings.openaiExpanded"), prefs,
            [this, reader] {
                // Runs when the card asks for its body, which for a folded card is after build().
                // The sections are made without a parent and handed to column(). The image section
                // is told the current width here, because an earlier applyWidth() could not find a
                // section that did not exist.
                m_key = new SettingsKeySection(m_deps.options.settings, m_deps.openAi, reader);
                m_image = new ImageOptionsSection(m_deps.options);
                m_image->setWidthClass(width());
                return column(nullptr, {m_key, cardDivider(nullptr), m_image});
            },
            true, {}, nullptr, m_body);
        addSection(openAiCard, QStringLiteral("openai"));
        // focusApiKey() may have to unfold this card before m_key exists, so the card itself is
        // remembered too.
        m_openAiCard = openAiCard;
    }
    // 6. "Hilfe & Spielereien".
    addSection(new CollapsibleCard(QStringLiteral("🎉"), t.settingsScrFunCard(), QStringLiteral("settings.funExpanded"),
                                   prefs,
                                   [this] {
                                       // m_fun stays null until this builder has run, which
                                       // refresh() allows for; the width is passed on for the same
                                       // reason as with the image options.
                                       m_fun = new FunOptionsSection(m_deps.options);
                                       m_fun->setWidthClass(width());
                                       return m_fun;
                                   },
                                   true, {}, nullptr, m_body),
               QStringLiteral("fun"));
    // 7. "Funktionen".
    addSection(new CollapsibleCard(QStringLiteral("🎛"), t.settingsScrFeaturesCard(),
                                   QStringLiteral("settings.featuresExpanded"), prefs,
                                   [this] {
                                       m_features = new FeatureOptionsSection(m_deps.options);
                                       m_features->setWidthClass(width());
                                       return m_features;
                                   },
                                   true, {}, nullptr, m_body),
               QStringLiteral("features"));
    // 8. ISBN pool (only with a backend).
    if (areas && areas->offers(SettingsAreas::Link::isbnAdmin)) {
        auto* card = new SettingsLinkCard(QStringLiteral("▦"), t.settingsScrIsbnTitle(), t.settingsScrIsbnSubtitle(),
                                          m_body);
        connect(card, &SettingsLinkCard::activated, this, [this, areas] { areas->showIsbnAdmin(this); });
        // offers() decides once, here, whether the link exists at all. Whether an existing link is
        // shown is decided again at each refresh() by the state of the backend.
        m_isbnLink = card;
        addSection(card, QStringLiteral("isbn"));
    }
    // 9. Image storage.
    if (areas)
        addSection(areas->makeStorageCard(m_body), QStringLiteral("storage"));
}

// Null is ignored, so a SettingsAreas factory can leave out its card without a check in build().
// The name goes into a dynamic property, which leaves the widget's own objectName untouched;
// sectionOrder() reads it back.
void SettingsScreen::addSection(QWidget* section, const QString& name)
{
    if (!section)
        return;
    section->setProperty("settingsSection", name);
    m_list->addWidget(section);
    m_sections.append(section);
}

// Asks isHidden() rather than isVisible(): while the window is closed or the pushed page covers
// the list, no section is visible, although none of them was hidden itself. Without a backend, for
// example, "cloud" and "isbn" drop out and the others keep their order.
QStringList SettingsScreen::sectionOrder() const
{
    QStringList out;
    for (QWidget* section : m_sections)
        if (!section->isHidden())
            out << section->property("settingsSection").toString();
    return out;
}

// False without a cloud holder and while signed out, whatever the session flag says. refresh()
// derives the banner, the sign-out button and the lock on the body from this one answer.
bool SettingsScreen::isReviewSession() const
{
    const CloudProvider* cloud = m_deps.options.cloud;
    return cloud && cloud->isSignedIn() && cloud->isLektoratSession();
}

int SettingsScreen::sectionGap() const
{
    return m_list->spacing();
}

// One slot for the signals of all holders, also run on each show, so it re-reads everything
// instead of asking what changed. Sections whose card has not built them yet are skipped.
void SettingsScreen::refresh()
{
    const bool review = isReviewSession();
    m_banner->setVisible(review);
    m_signOut->setVisible(review);
    // Disabling a parent disables its children with it. The app bar lies outside m_body, so its
    // buttons keep working.
    m_body->setEnabled(!review);
    const CloudProvider* cloud = m_deps.options.cloud;
    // A ready backend is enough for the cloud card and the ISBN link; being signed in is not
    // required here.
    const bool backend = cloud && cloud->backendReady();
    if (m_cloudCard)
        m_cloudCard->setVisible(backend);
    if (m_isbnLink)
        m_isbnLink->setVisible(backend);
    if (m_image)
        m_image->refresh();
    if (m_fun)
        m_fun->refresh();
    if (m_features)
        m_features->refresh();
    // Also reaches sections that were built since the last resize.
    applyWidth();
}

// The limit itself still counts as wide: with the 600 px named in the header, a width of 599 gives
// compact rows and a gap of 8, and 600 gives the normal rows and a gap of 20.
void SettingsScreen::applyWidth()
{
    const int w = width();
    m_compact = w < kSettingsCompactWidth;
    const int gap = m_compact ? kCompactGap : kGap;
    m_list->setSpacing(gap);
    if (auto* content = m_scroll->widget())
        content->layout()->setSpacing(gap);
    // Every row of the screen, the other cards' own rows included.
    applySettingsCompact(m_body, m_compact);
    // Finds the sections that exist at this moment; those built later get their width from their
    // builder in build().
    for (SettingsOptionsSection* section : m_body->findChildren<SettingsOptionsSection*>())
        section->setWidthClass(w);
    // makeCloudCard() returns a plain QWidget and may return null. The cast yields null for that
    // as well as for a card of another type, which is then left as it is.
    if (auto* cloudCard = qobject_cast<CloudAccountCard*>(m_cloudCard))
        cloudCard->setCompact(m_compact);
}

void SettingsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

void SettingsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The quit confirmation is written elsewhere too (the close dialog).
    refresh();
    if (m_deps.focusApiKey) {
        // The request counts once: cleared here, it does not pull the focus back to the key field
        // when the screen is hidden and shown again.
        m_deps.focusApiKey = false;
        // After the layout has settled, so that the scroll lands where the field is.
        QTimer::singleShot(0, this, &SettingsScreen::focusApiKey);
    }
}

void SettingsScreen::focusApiKey()
{
    // A folded card has not built its key field yet.
    if (m_openAiCard && !m_openAiCard->isExpanded())
        m_openAiCard->toggle();
    // Checked after the unfolding above, since that is what gives the builder the chance to set
    // m_key.
    if (!m_key)
        return;
    // Keeps a vertical margin of 40 px, so that the section does not end up flush with the edge of
    // the viewport.
    if (m_scroll)
        m_scroll->ensureWidgetVisible(m_key, 0, 40);
    m_key->keyField()->setFocus(Qt::OtherFocusReason);
}

FutureTask<void> SettingsScreen::signOut()
{
    CloudProvider* cloud = m_deps.options.cloud;
    // The disabled button alone would not stop a second sign-out, because this method is public
    // and can be called directly; the flag covers both ways in.
    if (!cloud || m_signingOut)
        co_return;
    m_signingOut = true;
    m_signOut->setEnabled(false);
    try {
        co_await awaitFuture(this, cloud->signOut());
    } catch (...) {
        // Flag and button are both reset, so that the user can try again on the screen, which
        // stays open.
        m_signingOut = false;
        m_signOut->setEnabled(true);
        showErrorSnackBar(this, std::current_exception());
        co_return;
    }
    close();
}

void SettingsScreen::openPodSettings()
{
    // The offer is checked again because this method can be called without the link from build().
    // A page that is already open blocks a second one, so m_pushed always names the page to
    // remove.
    if (!m_deps.areas || !m_deps.areas->offers(SettingsAreas::Link::podSettings) || m_pushed)
        return;
    const AppLocalizations& t = uiTexts(this);
    m_pushed = new QWidget(m_stack);
    m_pushed->setObjectName(QStringLiteral("settingsPushedPage"));
    auto* layout = new QVBoxLayout(m_pushed);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(m_pushed);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(10, 10, 20, 10);
    QToolButton* back = barButton(QStringLiteral("arrow_back"), QStringLiteral("←"), t.settingsScrBack(),
                                  QStringLiteral("settingsPageBack"), bar);
    connect(back, &QToolButton::clicked, this, &SettingsScreen::closePushedPage);
    barLayout->addWidget(back);
    auto* title = new QLabel(t.settingsScrPodTitle(), bar);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    barLayout->addWidget(title, 1);
    layout->addWidget(bar);
    auto* scroll = new QScrollArea(m_pushed);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the settings widget, so deleting m_pushed later removes
    // the whole page.
    scroll->setWidget(m_deps.areas->makePodSettings(scroll));
    layout->addWidget(scroll, 1);
    m_stack->addWidget(m_pushed);
    m_stack->setCurrentWidget(m_pushed);
}

void SettingsScreen::closePushedPage()
{
    if (!m_pushed)
        return;
    // The list comes back to the front before the page goes. Deletion is deferred because this
    // call can come from the clicked signal of the back button, a child of that page, which must
    // outlive its own signal. Clearing m_pushed at once lets openPodSettings() push a new page
    // even before the old one is gone.
    m_stack->setCurrentIndex(0);
    m_pushed->deleteLater();
    m_pushed = nullptr;
}

// Asks Qt whether closeRequested has a receiver. Opened through showSettingsScreen() it has one,
// and the modal ends; a screen embedded without a connection would otherwise not react to its
// close button.
void SettingsScreen::close()
{
    if (isSignalConnected(QMetaMethod::fromSignal(&SettingsScreen::closeRequested)))
        emit closeRequested();
    else
        hide();
}

void showSettingsScreen(QWidget* context, SettingsScreenDeps deps, LayoutPrefs* prefs)
{
    if (!context)
        return;
    // The connection is made before openModalScreen(), which returns after the modal is closed, so
    // connecting afterwards would be too late. The modal around the screen does not exist yet at
    // this point and is therefore looked up when the signal arrives.
    auto* screen = new SettingsScreen(std::move(deps));
    QObject::connect(screen, &SettingsScreen::closeRequested, screen, [screen] {
        if (auto* modal = ModalScreen::of(screen))
            modal->finish();
    });
    openModalScreen(context->window(), screen, QString::fromLatin1(SettingsScreen::kModalId), prefs, nullptr, {},
                    SettingsScreen::kMaxWidth, SettingsScreen::kMaxHeight);
}

#include "moc_settings_screen.cpp"
