/*
 * Lets the user enter, store and test the address and account of a LanguageTool server. The
 * constructor builds the fields and load() fills them from the settings; current() reads them back
 * for save(). test() saves first, refuses an unusable address, then awaits one check and reports
 * how it ended. Meanwhile m_testing, applied by refresh(), keeps both buttons disabled.
 */
#include "screens/settings/settings_grammar_tile.h"

#include "screens/settings/settings_card_parts.h"
#include "models/ai_records.h"
#include "services/proofreading/language_tool_service.h"
#include "services/settings/settings_service.h"
#include "theme/material_icons.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

// Returns the message to show, or nullopt when the address is usable. A blank field is accepted as
// well. A host typed without a scheme is refused, because parsing then yields neither http nor
// https.
std::optional<QString> languageToolAddressProblem(const AppLocalizations& t, const QString& typedUrl)
{
    const QString trimmed = typedUrl.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QString address = trimmed;
    // Input made only of slashes ends up empty here and is refused by the isEmpty() test below,
    // unlike a blank field, which has already returned.
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    // Strict mode reports malformed text as invalid; the tolerant default would try to repair it.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (address.isEmpty() || !url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return t.settingsCardsGrammarBadUrl(trimmed);
    return std::nullopt;
}

namespace {

QLineEdit* grammarField(const QString& label, const char* name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setAccessibleName(label);
    return field;
}

// Moves the field and the optional helper into the new box, which then owns them whatever parent
// they had before. The caller places the box in a layout.
QWidget* grammarLabelled(const QString& label, QLineEdit* field, QWidget* parent, QLabel* helper = nullptr)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* caption = new QLabel(label, box);
    caption->setTextFormat(Qt::PlainText);
    caption->setBuddy(field);
    column->addWidget(caption);
    field->setParent(box);
    column->addWidget(field);
    if (helper) {
        helper->setParent(box);
        column->addWidget(helper);
    }
    return box;
}

} // namespace

// Settings and service are kept as references and must outlive the tile.
LanguageToolConfigTile::LanguageToolConfigTile(SettingsService& settings, LanguageToolService& service,
                                               QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_service(service)
{
    setObjectName(QStringLiteral("languageToolConfigTile"));
    const AppLocalizations& t = uiTexts(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_url = grammarField(t.settingsCardsGrammarUrl(), "languageToolUrl", this);
    m_url->setPlaceholderText(LanguageToolConfig::publicApiUrl());
    // Only a hint for input methods such as on-screen keyboards; other text can still be entered,
    // so test() parses the address.
    m_url->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    QLabel* helper = settingscards::mutedLabel(t.settingsCardsGrammarUrlHelper(), this, this, true);
    // At most two lines.
    helper->setMaximumHeight(2 * helper->fontMetrics().lineSpacing() + 2);
    column->addWidget(grammarLabelled(t.settingsCardsGrammarUrl(), m_url, this, helper));

    auto* account = new QHBoxLayout;
    account->setSpacing(10);
    m_user = grammarField(t.settingsCardsGrammarUser(), "languageToolUser", this);
    m_key = grammarField(t.settingsCardsGrammarKey(), "languageToolKey", this);
    // Masks only the display: text() still returns the real key for current().
    m_key->setEchoMode(QLineEdit::Password);
    account->addWidget(grammarLabelled(t.settingsCardsGrammarUser(), m_user, this), 1);
    account->addWidget(grammarLabelled(t.settingsCardsGrammarKey(), m_key, this), 1);
    column->addLayout(account);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_testSpinner = createSpinnerArc(18, 2, this);
    buttons->addWidget(m_testSpinner);
    m_test = new QPushButton(t.settingsCardsTestConnection(), this);
    m_test->setObjectName(QStringLiteral("languageToolTest"));
    m_test->setIcon(materialicons::icon(QStringLiteral("settings_input_antenna"), uicolor::primary(this), 18));
    // The returned task is dropped, as the user learns the outcome from the snack bar.
    connect(m_test, &QPushButton::clicked, this, [this] { test(); });
    buttons->addWidget(m_test);
    m_save = new QPushButton(t.settingsCardsSave(), this);
    m_save->setObjectName(QStringLiteral("languageToolSave"));
    m_save->setIcon(materialicons::icon(QStringLiteral("save"), uicolor::primary(this), 18));
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    column->addLayout(buttons);
    refresh();
    load();
}

void LanguageToolConfigTile::load()
{
    LanguageToolConfig stored;
    try {
        stored = m_settings.getLanguageToolConfig();
    } catch (...) {
        // An unreadable store leaves the fields empty; saving writes them anew.
    }
    m_url->setText(stored.url);
    m_user->setText(stored.username);
    m_key->setText(stored.apiKey);
}

// Trims copies and leaves the fields as typed. The values are positional, so their order must
// match the members of LanguageToolConfig.
LanguageToolConfig LanguageToolConfigTile::current() const
{
    return {m_url->text().trimmed(), m_user->text().trimmed(), m_key->text().trimmed()};
}

// The button loses its icon during a test because the spinner beside it takes over.
void LanguageToolConfigTile::refresh()
{
    m_test->setEnabled(!m_testing);
    m_save->setEnabled(!m_testing);
    m_test->setIcon(m_testing ? QIcon()
                              : materialicons::icon(QStringLiteral("settings_input_antenna"), uicolor::primary(this), 18));
    m_testSpinner->setVisible(m_testing);
}

// Reports the outcome in a snack bar itself. The result tells test() whether to go on, so no check
// runs after a failed save.
bool LanguageToolConfigTile::save()
{
    const AppLocalizations& t = uiTexts(this);
    try {
        m_settings.setLanguageToolConfig(current());
    } catch (...) {
        showSnack(this, t.settingsCardsError(errorSnackText(std::current_exception())), SnackKind::error);
        return false;
    }
    showSnack(this, t.settingsCardsGrammarSaved());
    return true;
}

// Coroutine behind the test button. tested() is emitted after a refused address and after a
// finished check, but not when a test is already running or saving fails.
FutureTask<void> LanguageToolConfigTile::test()
{
    // The disabled button stops clicks, but test() can also be called directly.
    if (m_testing)
        co_return;
    if (!save())
        co_return;
    const AppLocalizations& t = uiTexts(this);
    // An address that does not parse is refused before anything is sent: the
    // text must not go to the public server instead of the one meant.
    if (const std::optional<QString> problem = languageToolAddressProblem(t, m_url->text())) {
        showSnack(this, *problem, SnackKind::error);
        emit tested();
        co_return;
    }
    // Must be set before the co_await: the event loop runs during the wait, and another call could
    // otherwise start a second check.
    m_testing = true;
    refresh();
    // The handlers only note the text, so the reset of m_testing below runs after success and
    // failure alike.
    std::optional<QString> failure;
    QFuture<QList<LanguageToolMatch>> checking = m_service.check(kTestLanguage, kTestText);
    try {
        // The matches found are ignored; a check that ends without an exception counts as a
        // working connection.
        co_await awaitFuture(this, checking);
    } catch (const LanguageToolException& e) {
        failure = e.message();
    } catch (...) {
        failure = errorSnackText(std::current_exception());
    }
    m_testing = false;
    refresh();
    if (failure)
        showSnack(this, *failure, SnackKind::error);
    else
        showSnack(this, t.settingsCardsGrammarOk(), SnackKind::success);
    // Emitted last, when the buttons are usable again and the message has been shown.
    emit tested();
}

#include "moc_settings_grammar_tile.cpp"
