/*
 * Builds a tab for storing, activating and deleting API keys, of which it shows no more than the
 * label and the tail. Each action is a coroutine that waits for the service, reports by snack bar
 * and, on success, starts runLoad() to fetch the list again instead of editing it locally.
 * runLoad() sets m_loading, m_error and m_keys, and rebuild() picks one of three stacked pages
 * from them. The signal settled marks the end of a load or of an action that did not succeed. When
 * a wait is cancelled, the coroutine returns without touching the widget.
 */
#include "screens/admin_console/admin_keys_tab.h"
#include "screens/admin_console/admin_console_format.h"

#include "screens/admin_console/admin_users_texts.h"
#include "theme/material_icons.h"
#include "widgets/confirm_dialog.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"
#include "utils/async.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace admin_keys {

// Shared by the input caption and the row subtitles, so both show the same prefix.
QString keyPrefix()
{
    return QStringLiteral("sk-");
}

QString displayName(const OpenAiKeyInfo& key)
{
    // A label of blanks counts as none: with the tail "ab12" the name becomes "…ab12".
    const QString label = key.label.trimmed();
    return label.isEmpty() ? QStringLiteral("…") + key.keyTail : label;
}

QString rowSubtitle(const OpenAiKeyInfo& key)
{
    // For the tail "ab12" this gives "sk-…ab12", with the suffix added for the active key.
    QString out = keyPrefix() + QStringLiteral("…") + key.keyTail;
    if (key.active)
        out += AdminUsersTexts::activeSuffix();
    return out;
}

} // namespace admin_keys

namespace {

QLabel* sectionTitle(const QString& text, int growPx, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f = uifont::grown(f, growPx);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

} // namespace

// The widgets are all built before the closing reload(), because rebuild() uses the checkbox, the
// stack and the message label without testing them.
OpenAiKeysTab::OpenAiKeysTab(const AdminConsoleEnv& env, QWidget* parent) : QWidget(parent), m_env(env)
{
    setObjectName(QStringLiteral("openAiKeysTab"));

    auto* body = new QWidget;
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(sectionTitle(AdminUsersTexts::keysTitle(), 3, body));
    auto* intro = new QLabel(AdminUsersTexts::keysIntro(), body);
    intro->setWordWrap(true);
    QFont small = intro->font();
    small = uifont::grown(small, -1, 7);
    intro->setFont(small);
    intro->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(this).name()));
    column->addWidget(intro);

    auto* addCard = new QFrame(body);
    addCard->setObjectName(QStringLiteral("openAiKeyAddCard"));
    addCard->setFrameShape(QFrame::StyledPanel);
    auto* card = new QVBoxLayout(addCard);
    card->setContentsMargins(16, 16, 16, 16);
    card->addWidget(sectionTitle(AdminUsersTexts::newKeyHeading(), 1, addCard));
    card->addWidget(new QLabel(AdminUsersTexts::keyLabelField(), addCard));
    m_label = new QLineEdit(addCard);
    m_label->setPlaceholderText(AdminUsersTexts::keyLabelHint());
    m_label->setAccessibleName(AdminUsersTexts::keyLabelField());
    card->addWidget(m_label);
    const QString keyCaption = AdminUsersTexts::keyField(admin_keys::keyPrefix());
    card->addWidget(new QLabel(keyCaption, addCard));
    m_key = new QLineEdit(addCard);
    m_key->setAccessibleName(keyCaption);
    // The typed key is shown as mask characters, not as readable text.
    m_key->setEchoMode(QLineEdit::Password);
    // No completion, no input-method suggestions, nothing kept in an undo history.
    m_key->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    card->addWidget(m_key);
    m_activateNow = new QCheckBox(AdminUsersTexts::activateNow(), addCard);
    // Hidden until a loaded list has at least one key. For the first key there is nothing to
    // choose, as runAdd() activates it anyway.
    m_activateNow->hide();
    card->addWidget(m_activateNow);
    m_add = new QPushButton(materialicons::icon(QStringLiteral("add"), Qt::white), AdminUsersTexts::add(), addCard);
    m_add->setObjectName(QStringLiteral("openAiKeyAdd"));
    m_add->setDefault(true);
    card->addWidget(m_add, 0, Qt::AlignRight);
    connect(m_add, &QPushButton::clicked, this, &OpenAiKeysTab::add);
    // Enter in the key field takes the same path as the button, including the checks in add().
    connect(m_key, &QLineEdit::returnPressed, this, &OpenAiKeysTab::add);
    column->addWidget(addCard);

    column->addSpacing(8);
    column->addWidget(sectionTitle(AdminUsersTexts::storedKeys(), 1, body));
    m_stack = new QStackedWidget(body);
    auto* ringPage = new QWidget(m_stack);
    auto* ringColumn = new QVBoxLayout(ringPage);
    ringColumn->setContentsMargins(24, 24, 24, 24);
    auto* ring = admin_console::busyBar(ringPage, 72);
    ring->setFixedHeight(14);
    ringColumn->addWidget(ring, 0, Qt::AlignCenter);
    // The busy page must be added first, since rebuild() selects it by index 0; the other two
    // pages are selected by pointer.
    m_stack->addWidget(ringPage);
    m_message = new QLabel(m_stack);
    m_message->setObjectName(QStringLiteral("openAiKeysMessage"));
    m_message->setWordWrap(true);
    // Error texts come from outside this class; as plain text, any markup in them is shown
    // literally instead of being rendered.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setContentsMargins(12, 12, 12, 12);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_stack->addWidget(m_message);
    m_listCard = new QFrame(m_stack);
    static_cast<QFrame*>(m_listCard)->setFrameShape(QFrame::StyledPanel);
    m_listColumn = new QVBoxLayout(m_listCard);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_listColumn->setSpacing(0);
    m_stack->addWidget(m_listCard);
    column->addWidget(m_stack);
    column->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Centred, as wide as the window allows up to 720.
    auto* centre = new QWidget;
    auto* centring = new QHBoxLayout(centre);
    centring->setContentsMargins(0, 0, 0, 0);
    // The limit sits on the body, not on the scroll area, so the scroll bar stays at the window's
    // edge while the content is held to this width.
    body->setMaximumWidth(720);
    centring->addStretch(0);
    centring->addWidget(body, 1);
    centring->addStretch(0);
    scroll->setWidget(centre);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    reload();
}

void OpenAiKeysTab::reload()
{
    runLoad();
}

void OpenAiKeysTab::add()
{
    // The flag is needed besides the disabled button, because Enter in the key field would still
    // arrive here during a running request. A key of blanks is ignored without a message.
    if (m_adding || m_key->text().trimmed().isEmpty())
        return;
    runAdd();
}

void OpenAiKeysTab::activate(const OpenAiKeyInfo& key)
{
    runActivate(key);
}

void OpenAiKeysTab::remove(const OpenAiKeyInfo& key)
{
    runRemove(key);
}

FutureTask<void> OpenAiKeysTab::runLoad()
{
    // State is reset before the first rebuild(), which then shows the busy page and hides a former
    // error.
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        // Thrown inside the try block so that a missing service ends on the error page like a
        // failed request.
        if (!m_env.admin)
            throw std::runtime_error("admin service missing");
        // If the request fails, m_keys keeps its former content, but rebuild() tests the error
        // first and does not show it.
        m_keys = co_await awaitFuture(this, m_env.admin->listOpenAiKeys());
    } catch (const Cancelled&) {
        // Must come before the general handler, which would otherwise treat the cancellation as an
        // error and write to members.
        co_return;
    } catch (...) {
        m_error = errorSnackText(std::current_exception());
    }
    m_loading = false;
    // m_loading is cleared first, or rebuild() would stay on the busy page. Listeners of settled
    // find the new page already in place.
    rebuild();
    emit settled();
}

// Both fields are trimmed and read when the request starts, so typing during the wait does not
// change what is sent.
FutureTask<void> OpenAiKeysTab::runAdd()
{
    m_adding = true;
    m_add->setEnabled(false);
    // The first key always becomes the active one.
    const bool activate = m_keys.isEmpty() || m_activateNow->isChecked();
    bool ok = false;
    // Tells a thrown error from a plain refusal. The error has its own snack bar, so the general
    // text is shown only when the service returned false.
    bool failed = false;
    try {
        ok = co_await awaitFuture(this, m_env.admin->addOpenAiKey(m_label->text().trimmed(), m_key->text().trimmed(),
                                                                  activate));
    } catch (const Cancelled&) {
        co_return;
    } catch (...) {
        // The error text is the service's, which masks the key.
        failed = true;
        showErrorSnackBar(this, std::current_exception());
    }
    // The input is cleared on success alone; after a failure label and key stay in place for
    // another try.
    if (ok) {
        m_label->clear();
        m_key->clear();
        m_activateNow->setChecked(false);
        showSnack(this, AdminUsersTexts::keyAdded());
        // Released before the reload, so that a new key can be entered while the list is loading.
        // settled is left to runLoad() on this path.
        m_adding = false;
        m_add->setEnabled(true);
        runLoad();
        co_return;
    }
    if (!failed)
        showSnack(this, AdminUsersTexts::keyNotSaved());
    m_adding = false;
    m_add->setEnabled(true);
    emit settled();
}

// The key is taken by value: the caller's object lives in a row button's handler, and a rebuild
// during the wait can delete that row.
FutureTask<void> OpenAiKeysTab::runActivate(OpenAiKeyInfo key)
{
    bool ok = false;
    try {
        ok = co_await awaitFuture(this, m_env.admin->activateOpenAiKey(key.id));
    } catch (const Cancelled&) {
        co_return;
    } catch (...) {
        showErrorSnackBar(this, std::current_exception());
    }
    // Changing the active key affects two rows, so the list is fetched again rather than marked by
    // hand. On failure the rows stay as they were.
    if (ok) {
        showSnack(this, AdminUsersTexts::keyActivated());
        runLoad();
        co_return;
    }
    emit settled();
}

// Waits twice: for the answer to the question, then for the service. The key is a copy for the
// same reason as in runActivate().
FutureTask<void> OpenAiKeysTab::runRemove(OpenAiKeyInfo key)
{
    QPointer<OpenAiKeysTab> guard(this);
    // Without an object to ask the question nothing is deleted.
    if (!m_questions)
        co_return;
    // The question names the key by its label, or by its tail if the label is blank, so keys
    // without a label can be told apart.
    const QFuture<bool> asked = m_questions->confirmDelete(
        this, AdminUsersTexts::deleteQuestion(admin_keys::displayName(key)), AdminUsersTexts::deleteTitle());
    bool yes = false;
    try {
        yes = co_await awaitFuture(this, asked);
    } catch (const Cancelled&) {
        co_return;
    }
    // The tab may have gone while the question was open, so the guard is tested before m_env is
    // used. A refusal ends here with no reload and no signal.
    if (!guard || !yes)
        co_return;
    bool ok = false;
    try {
        ok = co_await awaitFuture(this, m_env.admin->deleteOpenAiKey(key.id));
    } catch (const Cancelled&) {
        co_return;
    } catch (...) {
        showErrorSnackBar(this, std::current_exception());
    }
    if (ok) {
        showSnack(this, AdminUsersTexts::keyDeleted());
        runLoad();
        co_return;
    }
    emit settled();
}

void OpenAiKeysTab::rebuild()
{
    // Set ahead of the early returns below, so the checkbox is right for every page.
    m_activateNow->setVisible(!m_loading && !m_error && !m_keys.isEmpty());
    if (m_loading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_error) {
        // The label serves errors and the empty list alike, so text and colour are both set each
        // time; otherwise the error colour would remain on the empty notice.
        m_message->setText(*m_error);
        m_message->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::error(this).name()));
        m_stack->setCurrentWidget(m_message);
        return;
    }
    if (m_keys.isEmpty()) {
        m_message->setText(AdminUsersTexts::noKeys());
        m_message->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(this).name()));
        m_stack->setCurrentWidget(m_message);
        return;
    }
    // takeAt() hands over the layout item but does not delete its widget, so both are released
    // here. The widget goes later through the event loop, as a row may still be handling a click.
    // The early returns above skip this, leaving old rows on the hidden page until the next filled
    // list.
    while (QLayoutItem* item = m_listColumn->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The entries refer to the rows just given up for deletion, so they are dropped before new
    // ones are added.
    m_rows.clear();
    for (int i = 0; i < m_keys.size(); ++i) {
        // A copy, because the click handlers below capture it and can outlast the current content
        // of m_keys.
        const OpenAiKeyInfo key = m_keys[i];
        // Dividers stand between rows, so three keys get two.
        if (i > 0) {
            auto* divider = new QFrame(m_listCard);
            divider->setFrameShape(QFrame::HLine);
            divider->setFixedHeight(1);
            m_listColumn->addWidget(divider);
        }
        auto* row = new QWidget(m_listCard);
        row->setObjectName(QStringLiteral("openAiKeyRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 6);
        auto* mark = new QToolButton(row);
        mark->setObjectName(QStringLiteral("openAiKeyActivate"));
        mark->setAutoRaise(true);
        // The active key's mark is disabled but keeps its primary colour.
        const QPixmap markPixmap = materialicons::pixmap(
            key.active ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked"),
            key.active ? uicolor::primary(this) : uicolor::muted(this), 22);
        QIcon markIcon;
        markIcon.addPixmap(markPixmap, QIcon::Normal);
        // Without a pixmap for the disabled state Qt would derive a greyed one from the normal
        // pixmap.
        markIcon.addPixmap(markPixmap, QIcon::Disabled);
        mark->setIcon(markIcon);
        mark->setIconSize(QSize(22, 22));
        mark->setToolTip(key.active ? AdminUsersTexts::activeKey() : AdminUsersTexts::makeActive());
        // Clicking the active key would change nothing, so its mark acts as a display only.
        mark->setEnabled(!key.active);
        // Without the icon font a filled or hollow circle as text still tells the active key from
        // the rest.
        if (!materialicons::available())
            mark->setText(key.active ? QStringLiteral("●") : QStringLiteral("○"));
        connect(mark, &QToolButton::clicked, this, [this, key] { activate(key); });
        line->addWidget(mark);
        auto* texts = new QVBoxLayout;
        const QString label = key.label.trimmed();
        // Unlike displayName(), a blank label gives a fixed text here, since the subtitle below
        // already shows the tail.
        auto* title = new QLabel(label.isEmpty() ? AdminUsersTexts::withoutLabel() : label, row);
        title->setObjectName(QStringLiteral("openAiKeyTitle"));
        title->setTextFormat(Qt::PlainText);
        auto* subtitle = new QLabel(admin_keys::rowSubtitle(key), row);
        subtitle->setObjectName(QStringLiteral("openAiKeySubtitle"));
        subtitle->setTextFormat(Qt::PlainText);
        subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(this).name()));
        texts->addWidget(title);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        auto* bin = new QToolButton(row);
        bin->setObjectName(QStringLiteral("openAiKeyDelete"));
        bin->setAutoRaise(true);
        bin->setIcon(materialicons::icon(QStringLiteral("delete"), uicolor::error(this), 22));
        bin->setIconSize(QSize(22, 22));
        bin->setToolTip(AdminUsersTexts::deleteLabel());
        if (!materialicons::available())
            bin->setText(AdminUsersTexts::deleteLabel());
        // The row stays in place after the click; it goes when the reload after a confirmed
        // deletion builds the list again.
        connect(bin, &QToolButton::clicked, this, [this, key] { remove(key); });
        line->addWidget(bin);
        m_listColumn->addWidget(row);
        m_rows.append(row);
    }
    // Switched last, so the page appears with its new rows complete.
    m_stack->setCurrentWidget(m_listCard);
}

#include "moc_admin_keys_tab.cpp"
