/*
 * Lets the user view, change, remove and try out the API key. The constructor builds the widgets
 * with the three buttons disabled, load() puts the stored key into the field, and refreshButtons()
 * then enables them. save() and test() both write through store(), which reports its own failures,
 * while remove() deletes the key directly. Code that changes m_loaded or m_testing must call
 * refreshButtons() afterwards, since the button states are derived from these flags and the two
 * service pointers.
 */
#include "screens/settings/settings_key_section.h"

#include "l10n/app_localizations.h"
#include "providers/settings_provider.h"
#include "services/openai/openai_client.h"
#include "theme/material_icons.h"
#include "widgets/flow_layout.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The colour is read from the palette at the moment of the call, so an icon made earlier keeps its
// colour when the palette changes.
QIcon iconOf(const QString& name, const QWidget* widget)
{
    return materialicons::icon(name, widget->palette().color(QPalette::ButtonText), 18);
}

} // namespace

SettingsKeySection::SettingsKeySection(SettingsProvider* settings, OpenAiClient* openAi, KeyReader readKey,
                                       QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_openAi(openAi)
{
    setObjectName(QStringLiteral("settingsKeySection"));
    const AppLocalizations& t = uiTexts(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // Without a credential storage the key lives in memory only; the help says so.
    const bool keptForSessionOnly = m_settings && !m_settings->secretsPersisted();
    auto* help = new QLabel(keptForSessionOnly ? t.settingsScrKeyHelpSession() : t.settingsScrKeyHelp(), this);
    help->setObjectName(QStringLiteral("settingsKeyHelp"));
    help->setTextFormat(Qt::PlainText);
    help->setWordWrap(true);
    QPalette muted = help->palette();
    QColor mutedColor = muted.color(QPalette::WindowText);
    mutedColor.setAlphaF(0.65F);
    muted.setColor(QPalette::WindowText, mutedColor);
    help->setPalette(muted);
    column->addWidget(help);

    auto* label = new QLabel(t.settingsScrKeyLabel(), this);
    column->addWidget(label);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("settingsKeyField"));
    m_field->setPlaceholderText(t.settingsScrKeyPlaceholder());
    m_field->setAccessibleName(t.settingsScrKeyLabel());
    // Bullets, and no autocompletion or input-method help on the secret.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    m_field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                 | Qt::ImhNoAutoUppercase);
    m_field->addAction(iconOf(QStringLiteral("key"), this), QLineEdit::LeadingPosition);
    // Created without icon or text; setKeyHidden() at the end of the constructor supplies them.
    m_visibility = m_field->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_visibility->setObjectName(QStringLiteral("settingsKeyVisibility"));
    connect(m_visibility, &QAction::triggered, this, [this] { setKeyHidden(!m_hidden); });
    label->setBuddy(m_field);
    column->addWidget(m_field);

    auto* buttons = new QWidget(this);
    auto* flow = new FlowLayout(buttons, 10);
    m_save = new QPushButton(iconOf(QStringLiteral("save"), this), t.settingsScrKeySave(), buttons);
    m_save->setObjectName(QStringLiteral("settingsKeySave"));
    m_save->setDefault(false);
    m_save->setProperty("filled", true);
    m_test = new QPushButton(iconOf(QStringLiteral("wifi_tethering"), this), t.settingsScrKeyTest(), buttons);
    m_test->setObjectName(QStringLiteral("settingsKeyTest"));
    m_test->setProperty("outlined", true);
    // The button paints its own icon and label, so this inner layout only serves to centre the
    // spinner on top of it.
    auto* testInner = new QHBoxLayout(m_test);
    testInner->setContentsMargins(0, 0, 0, 0);
    m_testSpinner = createSpinnerArc(16, 2, m_test);
    m_testSpinner->setObjectName(QStringLiteral("settingsKeyTestSpinner"));
    m_testSpinner->hide();
    testInner->addWidget(m_testSpinner, 0, Qt::AlignCenter);
    m_remove = new QPushButton(iconOf(QStringLiteral("delete"), this), t.settingsScrKeyRemove(), buttons);
    m_remove->setObjectName(QStringLiteral("settingsKeyRemove"));
    m_remove->setFlat(true);
    flow->addWidget(m_save);
    flow->addWidget(m_test);
    flow->addWidget(m_remove);
    column->addWidget(buttons);

    connect(m_save, &QPushButton::clicked, this, &SettingsKeySection::save);
    connect(m_remove, &QPushButton::clicked, this, &SettingsKeySection::remove);
    connect(m_test, &QPushButton::clicked, this, [this] { test(); });

    // Both calls use the field, the visibility action, the buttons and the spinner, so they have
    // to come after all of these are made.
    setKeyHidden(true);
    refreshButtons();
    // Without a reader, load() is not started, m_loaded stays false and the buttons stay disabled.
    if (readKey)
        load(std::move(readKey));
}

// The reader is taken by value so that it lives in the coroutine's own frame; a reference to the
// constructor's parameter would dangle after the first suspension. A key found is put in the field
// only if the field is still empty, so text typed during the read is kept.
FutureTask<void> SettingsKeySection::load(KeyReader readKey)
{
    std::optional<QString> key;
    try {
        // readKey() is called inside the try, so a reader that throws at once is treated like one
        // whose future fails.
        key = co_await awaitFuture(this, readKey());
    } catch (...) {
        // A failed read leaves the field empty; nothing is shown.
    }
    // Reached only while the section still exists (awaitFuture drops the rest otherwise).
    if (key && !key->isEmpty() && m_field->text().isEmpty())
        m_field->setText(*key);
    // Set after a failed read too, otherwise the user could not enter a new key when the old one
    // is unreadable.
    m_loaded = true;
    refreshButtons();
    emit loaded();
}

// Icon and text name what the next click will do, not the present state: while the key is hidden
// they offer to show it.
void SettingsKeySection::setKeyHidden(bool hidden)
{
    m_hidden = hidden;
    const AppLocalizations& t = uiTexts(this);
    m_field->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    m_visibility->setIcon(iconOf(hidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), this));
    m_visibility->setText(hidden ? t.settingsScrKeyShow() : t.settingsScrKeyHide());
    m_visibility->setToolTip(hidden ? t.settingsScrKeyShow() : t.settingsScrKeyHide());
}

// Returns false without a message when there is no settings provider; a refused write shows its
// error here, so callers must not report it again.
bool SettingsKeySection::store()
{
    if (!m_settings)
        return false;
    try {
        // The text is passed on exactly as typed; nothing is trimmed at this point.
        m_settings->saveApiKey(m_field->text());
        return true;
    } catch (...) {
        showSnack(this, uiTexts(this).settingsSaveFailed(errorSnackText(std::current_exception())),
                  SnackKind::error);
        return false;
    }
}

void SettingsKeySection::save()
{
    if (!m_loaded)
        return;
    if (store())
        showSnack(this, uiTexts(this).settingsScrKeySaved());
}

void SettingsKeySection::remove()
{
    // Waiting for the read matters here as well: load() fills an empty field, so a late answer
    // could bring back the key just removed.
    if (!m_loaded || !m_settings)
        return;
    m_field->clear();
    try {
        m_settings->deleteApiKey();
    } catch (...) {
        showSnack(this, uiTexts(this).settingsSaveFailed(errorSnackText(std::current_exception())),
                  SnackKind::error);
        return;
    }
    showSnack(this, uiTexts(this).settingsScrKeyRemoved());
}

// Stores the field, sends one request and reports the outcome. A second call during a running test
// returns at once because of m_testing.
FutureTask<void> SettingsKeySection::test()
{
    if (!m_loaded || m_testing || !m_openAi)
        co_return;
    // getJson() is not given a key, so the one in the field is stored first. A test therefore also
    // saves, but without the "saved" message.
    if (!store())
        co_return;
    m_testing = true;
    refreshButtons();
    QString message;
    try {
        co_await awaitFuture(this, m_openAi->getJson(QStringLiteral("/v1/models")));
        message = uiTexts(this).settingsScrKeyTestOk();
    } catch (...) {
        // A failure only changes the message; both outcomes share the steps below, so the button
        // is freed in either case.
        message = errorSnackText(std::current_exception());
    }
    // Cleared before the signal, so a slot of testFinished() sees isTesting() as false and may
    // start another test.
    m_testing = false;
    refreshButtons();
    showSnack(this, message, SnackKind::info, std::chrono::milliseconds(4000));
    emit testFinished(message);
}

void SettingsKeySection::refreshButtons()
{
    const bool ready = m_loaded && m_settings;
    m_save->setEnabled(ready);
    m_remove->setEnabled(ready);
    m_test->setEnabled(ready && m_openAi && !m_testing);
    // While a test runs its button shows a small busy mark instead of its label.
    const AppLocalizations& t = uiTexts(this);
    // The width is read before the label is emptied. A button 140 pixels wide therefore stays at
    // least that wide with only the spinner in it, and the value 0 lifts the limit afterwards.
    m_test->setMinimumWidth(m_testing ? m_test->width() : 0);
    m_test->setText(m_testing ? QString() : t.settingsScrKeyTest());
    m_testSpinner->setVisible(m_testing);
    m_test->setIcon(m_testing ? QIcon() : iconOf(QStringLiteral("wifi_tethering"), this));
    m_test->setProperty("busy", m_testing);
}

#include "moc_settings_key_section.cpp"
