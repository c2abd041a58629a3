#include "screens/home/home_dialogs.h"

#include "l10n/app_localizations.h"
#include "providers/app_palettes.h"
#include "providers/theme_provider.h"
#include "widgets/app_wordmark.h"
#include "widgets/modal_screen.h"
#include "widgets/widget_texts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QPointer>
#include <QVBoxLayout>

namespace {

/// A dialog of the home screen that deletes itself after closing.
QDialog* homeDialog(QWidget* parent, const QString& title, int width)
{
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    applyDialogWidth(dialog, width, parent ? parent->window() : nullptr);
    return dialog;
}

QLabel* homeWrappedText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

/// A clickable entry of a choice list: title and one explanation line.
QPushButton* homeChoiceEntry(const QString& glyph, const QString& title, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("choiceEntry"));
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(12, 8, 12, 8);
    auto* icon = new QLabel(glyph, button);
    icon->setFixedWidth(28);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* t = new QLabel(title, button);
    QFont f = t->font();
    f.setBold(true);
    t->setFont(f);
    texts->addWidget(t);
    if (!text.isEmpty())
        texts->addWidget(homeWrappedText(text, button));
    layout->addLayout(texts, 1);
    button->setMinimumHeight(layout->sizeHint().height() + 8);
    button->setStyleSheet(QStringLiteral("#choiceEntry { text-align: left; border-radius: 10px; }"));
    button->setAccessibleName(title);
    return button;
}

} // namespace

QDialog* showWelcomeDialog(QWidget* parent, bool showActions, std::function<void(WelcomeAction)> done)
{
    const AppLocalizations& t = uiTexts(parent);
    QDialog* dialog = homeDialog(parent, t.homeWelcomeTitle(), 520);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new AppWordmark(30, std::nullopt, std::nullopt, false, dialog), 0, Qt::AlignHCenter);
    layout->addWidget(dialogHeading(t.homeWelcomeTitle(), dialog));
    for (const QString& line : {t.homeWelcomeStep1(), t.homeWelcomeStep2(), t.homeWelcomeStep3()})
        layout->addWidget(homeWrappedText(line, dialog));
    // The answer is kept on the dialog so every way of closing reports once.
    auto answer = std::make_shared<WelcomeAction>(WelcomeAction::none);
    if (showActions) {
        auto add = [&](const QString& glyph, const QString& title, const QString& text, WelcomeAction action) {
            QPushButton* b = homeChoiceEntry(glyph, title, text, dialog);
            b->setProperty("welcomeAction", int(action));
            QObject::connect(b, &QPushButton::clicked, dialog, [dialog, answer, action] {
                *answer = action;
                dialog->accept();
            });
            layout->addWidget(b);
        };
        add(QStringLiteral("▤"), t.homeCreateDemo(), t.homeWelcomeDemoText(), WelcomeAction::demoBook);
        add(QStringLiteral("✦"), t.homeSheetWizardTitle(), t.homeSheetWizardText(), WelcomeAction::wizard);
        add(QStringLiteral("❏"), t.homeSheetBlankTitle(), t.homeSheetBlankText(), WelcomeAction::blankBook);
    }
    auto* close = new QPushButton(t.homeClose(), dialog);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(close, 0, Qt::AlignRight);
    if (done)
        QObject::connect(dialog, &QDialog::finished, dialog, [answer, done](int) { done(*answer); });
    dialog->open();
    return dialog;
}

QDialog* showNuvikAboutDialog(QWidget* parent)
{
    const AppLocalizations& t = uiTexts(parent);
    QDialog* dialog = homeDialog(parent, t.homeMenuAbout(), 420);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new AppWordmark(34, std::nullopt, std::nullopt, false, dialog), 0, Qt::AlignHCenter);
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty()) {
        auto* v = homeWrappedText(t.homeAboutVersion(version), dialog);
        v->setAlignment(Qt::AlignHCenter);
        layout->addWidget(v);
    }
    auto* text = homeWrappedText(t.homeAboutText(), dialog);
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(text);
    auto* close = new QPushButton(t.homeClose(), dialog);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    dialog->open();
    return dialog;
}

QDialog* showAppearanceSheet(QWidget* parent, ThemeProvider* theme)
{
    const AppLocalizations& t = uiTexts(parent);
    QDialog* dialog = homeDialog(parent, t.homeMenuAppearance(), 420);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(dialogHeading(t.homeMenuAppearance(), dialog));
    auto* modes = new QButtonGroup(dialog);
    const std::pair<ThemeMode, QString> choices[] = {
        {ThemeMode::light, t.homeAppearanceLight()},
        {ThemeMode::dark, t.homeAppearanceDark()},
        {ThemeMode::system, t.homeAppearanceSystem()},
    };
    for (const auto& [mode, text] : choices) {
        auto* radio = new QRadioButton(text, dialog);
        radio->setChecked(theme && theme->mode() == mode);
        radio->setEnabled(theme != nullptr);
        modes->addButton(radio, int(mode));
        layout->addWidget(radio);
    }
    layout->addWidget(new QLabel(t.homeAppearancePalette(), dialog));
    auto* palettes = new QComboBox(dialog);
    palettes->setObjectName(QStringLiteral("paletteChoice"));
    for (const AppPalette& p : appPalettes())
        palettes->addItem(p.name, p.id);
    palettes->setEnabled(theme != nullptr);
    if (theme)
        palettes->setCurrentIndex(std::max(0, palettes->findData(theme->palette().id)));
    layout->addWidget(palettes);
    if (theme) {
        QPointer<ThemeProvider> holder(theme);
        QObject::connect(modes, &QButtonGroup::idClicked, dialog, [holder](int id) {
            if (holder)
                holder->setMode(static_cast<ThemeMode>(id));
        });
        QObject::connect(palettes, &QComboBox::activated, dialog, [holder, palettes](int) {
            if (holder)
                holder->setPalette(paletteById(palettes->currentData().toString()));
        });
    }
    auto* close = new QPushButton(t.homeClose(), dialog);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    dialog->open();
    return dialog;
}

QDialog* showBookInfoDialog(QWidget* parent, const QString& isbn)
{
    const AppLocalizations& t = uiTexts(parent);
    QDialog* dialog = homeDialog(parent, t.homeBookInfoTitle(isbn), 420);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(dialogHeading(t.homeBookInfoTitle(isbn), dialog));
    layout->addWidget(homeWrappedText(t.homeBookInfoNone(), dialog));
    auto* close = new QPushButton(t.homeClose(), dialog);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    dialog->open();
    return dialog;
}

QDialog* showNewBookSheet(QWidget* parent, std::function<void(std::optional<QString>)> done)
{
    const AppLocalizations& t = uiTexts(parent);
    QDialog* dialog = homeDialog(parent, t.homeNewBook(), 520);
    auto* layout = new QVBoxLayout(dialog);
    auto* handle = new QFrame(dialog);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(uicolor::outlineVariant(dialog).name()));
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    auto answer = std::make_shared<std::optional<QString>>();
    const struct {
        QString glyph, title, text, value;
    } entries[] = {
        {QStringLiteral("✦"), t.homeSheetWizardTitle(), t.homeSheetWizardText(), QStringLiteral("wizard")},
        {QStringLiteral("✎"), t.homeSheetAssistantTitle(), t.homeSheetAssistantText(), QStringLiteral("assistant")},
        {QStringLiteral("❏"), t.homeSheetBlankTitle(), t.homeSheetBlankText(), QStringLiteral("blank")},
    };
    for (const auto& e : entries) {
        QPushButton* b = homeChoiceEntry(e.glyph, e.title, e.text, dialog);
        b->setProperty("sheetValue", e.value);
        QObject::connect(b, &QPushButton::clicked, dialog, [dialog, answer, value = e.value] {
            *answer = value;
            dialog->accept();
        });
        layout->addWidget(b);
    }
    if (done)
        QObject::connect(dialog, &QDialog::finished, dialog, [answer, done](int) { done(*answer); });
    dialog->open();
    return dialog;
}

BlankBookDialog::BlankBookDialog(QWidget* parent)
    : QDialog(parent)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(t.homeBlankDialogTitle());
    setModal(true);
    applyDialogWidth(this, 420, parent ? parent->window() : nullptr);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dialogHeading(t.homeBlankDialogTitle(), this));
    layout->addWidget(new QLabel(t.homeBlankFieldLabel(), this));
    m_field = new QLineEdit(t.homeNewBook(), this);
    m_field->selectAll();
    layout->addWidget(m_field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(t.sharedCancel(), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_create = new QPushButton(t.homeBlankCreate(), this);
    m_create->setDefault(true);
    connect(m_create, &QPushButton::clicked, this, &BlankBookDialog::submit);
    buttons->addWidget(m_create);
    layout->addLayout(buttons);
    connect(m_field, &QLineEdit::returnPressed, this, &BlankBookDialog::submit);
    m_field->setFocus();
}

void BlankBookDialog::submit()
{
    m_answer = m_field->text().trimmed();
    accept();
}

QDialog* showBlankBookDialog(QWidget* parent, std::function<void(std::optional<QString>)> done)
{
    auto* dialog = new BlankBookDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (done)
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done](int) { done(dialog->answer()); });
    dialog->open();
    return dialog;
}

QDialog* showDemoChooser(QWidget* parent, const QList<DemoChoice>& demos, std::function<void(std::optional<int>)> done)
{
    const AppLocalizations& t = uiTexts(parent);
    QDialog* dialog = homeDialog(parent, t.homeDemoChooserTitle(), 520);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(dialogHeading(t.homeDemoChooserTitle(), dialog));
    auto answer = std::make_shared<std::optional<int>>();
    auto add = [&](const QString& glyph, const QString& title, const QString& text, int value, bool enabled) {
        QPushButton* b = homeChoiceEntry(glyph, title, text, dialog);
        b->setProperty("demoIndex", value);
        b->setEnabled(enabled);
        QObject::connect(b, &QPushButton::clicked, dialog, [dialog, answer, value] {
            *answer = value;
            dialog->accept();
        });
        layout->addWidget(b);
    };
    for (int i = 0; i < demos.size(); ++i) {
        const DemoChoice& d = demos.at(i);
        if (d.exists) {
            add(QStringLiteral("✓"), d.title, t.homeDemoExists(), i, false);
        } else {
            // At most two lines of the teaser.
            QString teaser = d.teaser;
            if (teaser.size() > 140)
                teaser = teaser.left(139) + QStringLiteral("…");
            add(QStringLiteral("▤"), d.title, teaser, i, true);
        }
    }
    auto* line = new QFrame(dialog);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    add(QStringLiteral("✦"), t.homeDemoAiEntry(), QString(), -1, true);
    auto* cancel = new QPushButton(t.sharedCancel(), dialog);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    if (done)
        QObject::connect(dialog, &QDialog::finished, dialog, [answer, done](int) { done(*answer); });
    dialog->open();
    return dialog;
}
