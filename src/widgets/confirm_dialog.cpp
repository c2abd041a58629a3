/*
 * Asks yes/no questions and runs popup menus without blocking the caller, handing the answer to a
 * callback. askConfirm() looks for a stored skip flag first and otherwise opens a ConfirmDialog,
 * whose closing stores the flag if wanted and reports the answer. In menus, a clicked entry and a
 * MenuMnemonic letter both end in ValueMenu::finish(), which keeps the value that chooseThen()
 * delivers once the menu has hidden. DialogMnemonics does the same kind of letter matching for
 * dialogs, but emits a signal and leaves the action to its receiver.
 */
#include "widgets/confirm_dialog.h"

#include "services/settings/layout_prefs.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <memory>

namespace {

constexpr int confirmBodyMaxWidth = 420;

/// `text` with a break opportunity (a zero-width space) inside every run of
/// more than 16 characters without a space: a long book title written as one
/// word still wraps inside the dialog instead of running out of it.
QString withBreakOpportunities(const QString& text)
{
    constexpr int kLongestRun = 16;
    QString out;
    out.reserve(text.size() + text.size() / kLongestRun);
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        // The 17th character of a run gets the break before it and counts as the first of the next
        // run: 40 letters are split after 16 and 32, which is also the room for two extra
        // characters reserved above.
        if (run > kLongestRun) {
            out += QChar(0x200B);
            run = 1;
        }
        out += c;
    }
    return out;
}

/// The first character of the key's text, or of its name when it has none, in lower case.
QChar keyLetter(const QKeyEvent& event)
{
    QString text = event.text();
    if (text.isEmpty() || !text.at(0).isPrint())
        text = QKeySequence(event.key()).toString();
    return text.isEmpty() ? QChar() : text.at(0).toLower();
}

// Shift is left out on purpose of the test: Shift with a letter still counts, since keyLetter()
// lower-cases it.
bool commandModifierHeld(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers m = event.modifiers();
    return m.testFlag(Qt::ControlModifier) || m.testFlag(Qt::AltModifier) || m.testFlag(Qt::MetaModifier);
}

/// A menu row with an icon and a label; clicking it triggers its action.
class MenuEntryRow : public QWidget {
public:
    MenuEntryRow(QWidgetAction* action, int height, QWidget* parent)
        : QWidget(parent)
        , m_action(action)
    {
        setFixedHeight(height);
        setMinimumWidth(200);
        // Hover makes Qt repaint the row when the pointer enters or leaves, which the highlight in
        // paintEvent() relies on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The release has to land inside the row, so dragging off it before letting go picks
        // nothing.
        if (e->button() == Qt::LeftButton && m_action->isEnabled() && rect().contains(e->position().toPoint()))
            m_action->trigger();
    }
    void paintEvent(QPaintEvent* e) override
    {
        if (underMouse() && m_action->isEnabled()) {
            QPainter p(this);
            p.fillRect(rect(), uicolor::withAlpha(uicolor::primary(this), 0.08));
        }
        QWidget::paintEvent(e);
    }

private:
    QWidgetAction* m_action;
};

// Builds a menu entry out of a custom row. The action carries the value and the row forwards
// clicks to it, so both get the same enabled state: the action's state stops the click, the row's
// state greys its contents.
QWidgetAction* addRowAction(ValueMenu* menu, const QString& value, bool enabled, int height,
                            const std::function<void(QWidget* row, QHBoxLayout* layout)>& fill)
{
    auto* action = new QWidgetAction(menu);
    auto* row = new MenuEntryRow(action, height, menu);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(12);
    // Runs before this function returns, so callers may capture their locals by reference. The
    // stretch added afterwards keeps the filled widgets to the left.
    fill(row, layout);
    layout->addStretch(1);
    action->setDefaultWidget(row);
    action->setData(value);
    action->setEnabled(enabled);
    row->setEnabled(enabled);
    // Triggering an action from code does not close its menu, so finish() has to do that as well
    // as store the value.
    QObject::connect(action, &QAction::triggered, menu, [menu, value] { menu->finish(value); });
    menu->addAction(action);
    return action;
}

QLabel* iconLabel(const QIcon& icon, const QColor& tint, QWidget* parent)
{
    auto* label = new QLabel(parent);
    QPixmap pm = icon.pixmap(18, 18);
    if (!pm.isNull() && tint.isValid()) {
        QPainter p(&pm);
        // SourceIn keeps the icon's transparency and replaces only its colour. An invalid tint
        // leaves the icon as it is, and an icon without a pixmap is not painted on but still takes
        // up 18 by 18 pixels, so the labels stay aligned.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pm.rect(), tint);
    }
    label->setPixmap(pm);
    label->setFixedSize(18, 18);
    return label;
}

} // namespace

QString confirmSkipKey(const QString& dontAskAgainKey)
{
    return QStringLiteral("confirmSkip.") + dontAskAgainKey;
}

ConfirmDialog::ConfirmDialog(const QString& message, const QString& title, const ConfirmOptions& options,
                             QWidget* parent)
    : QDialog(parent)
{
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(title);
    setObjectName(QStringLiteral("confirmDialog"));
    auto* root = new QVBoxLayout(this);
    root->addWidget(dialogHeading(title, this));

    auto* body = new QWidget(this);
    body->setMaximumWidth(confirmBodyMaxWidth);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 8, 0, 8);
    bodyLayout->setAlignment(Qt::AlignLeft);
    auto* text = new QLabel(withBreakOpportunities(message), body);
    // Keeps a message that contains markup characters, such as a title with "<b>", from being read
    // as rich text.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    bodyLayout->addWidget(text);
    if (options.extraContent) {
        options.extraContent->setParent(body);
        bodyLayout->addWidget(options.extraContent);
    }
    // Without a key the box and its line stay null, which eventFilter() and rememberSkip() test
    // for.
    if (!options.dontAskAgainKey.isEmpty()) {
        bodyLayout->addSpacing(12);
        m_dontAskLine = new QWidget(body);
        m_dontAskLine->setObjectName(QStringLiteral("dontAskLine"));
        m_dontAskLine->setCursor(Qt::PointingHandCursor);
        m_dontAskLine->setStyleSheet(QStringLiteral("#dontAskLine { border-radius: 8px; }"));
        auto* line = new QHBoxLayout(m_dontAskLine);
        line->setContentsMargins(4, 4, 8, 4);
        m_dontAsk = new QCheckBox(m_dontAskLine);
        m_dontAsk->setChecked(false);
        auto* lineText = new QLabel(l.sharedDontAskAgain(), m_dontAskLine);
        line->addWidget(m_dontAsk);
        line->addWidget(lineText);
        line->addStretch(1);
        // Line and label pass their clicks to eventFilter(). The box gets no filter because it
        // already toggles itself.
        m_dontAskLine->installEventFilter(this);
        lineText->installEventFilter(this);
        bodyLayout->addWidget(m_dontAskLine);
    }
    root->addWidget(body);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(options.cancelLabel.isEmpty() ? l.sharedCancel() : options.cancelLabel, this);
    m_cancel->setFlat(true);
    m_confirm = new QPushButton(options.confirmLabel.isEmpty() ? l.sharedDelete() : options.confirmLabel, this);
    // Enter answers yes unless the focus has moved to the cancel button.
    m_confirm->setDefault(true);
    if (options.destructive) {
        m_confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                                "border-radius: 18px; padding: 8px 20px; }")
                                     .arg(uicolor::error(this).name(), uicolor::onError(this).name()));
    }
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    root->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
}

bool ConfirmDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (m_dontAsk && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        m_dontAsk->toggle();
        // Ends the release here. Otherwise a click on the label would travel on to the line around
        // it and a second toggle would undo the first.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

namespace {

// The skip flag is set only by a yes with "Nicht mehr fragen" ticked.
void rememberSkip(const ConfirmDialog& dialog, bool yes, LayoutPrefs* prefs, const QString& key)
{
    if (yes && prefs && !key.isEmpty() && dialog.dontAskBox() && dialog.dontAskBox()->isChecked())
        prefs->setFlag(confirmSkipKey(key), true);
}

} // namespace

void askConfirm(QWidget* parent, LayoutPrefs* prefs, const QString& message, const QString& title,
                ConfirmOptions options, QObject* guard, std::function<void(bool)> answered)
{
    const bool keyed = !options.dontAskAgainKey.isEmpty() && prefs;
    if (keyed && prefs->flag(confirmSkipKey(options.dontAskAgainKey), false)) {
        // No dialog is created on this path to take ownership of the extra content, so it is
        // deleted here.
        delete options.extraContent;
        // This answer arrives before askConfirm() returns, while an asked question is answered
        // later. Callers must cope with both orders.
        if (answered)
            answered(true);
        return;
    }
    // Without preferences the choice could not be stored, so clearing the key keeps the dialog
    // from offering the box.
    if (!prefs)
        options.dontAskAgainKey.clear();
    auto* dialog = new ConfirmDialog(message, title, options, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Held as a bare pointer until the dialog finishes, so the preferences must live at least that
    // long.
    LayoutPrefs* keptPrefs = keyed ? prefs : nullptr;
    // Storing the skip flag and calling back hang on this one connection, so neither happens once
    // the guard is gone. Reading the box through the dialog works here because deletion on close
    // is deferred to the event loop.
    QObject::connect(dialog, &QDialog::finished, guard ? guard : dialog,
                     [dialog, keptPrefs, key = options.dontAskAgainKey, answered = std::move(answered)](int code) {
                         const bool yes = code == QDialog::Accepted;
                         rememberSkip(*dialog, yes, keptPrefs, key);
                         if (answered)
                             answered(yes);
                     });
    dialog->open();
}

MnemonicText::MnemonicText(const QString& label, QChar mnemonic, QWidget* parent)
    : QLabel(parent)
    , m_label(label)
    , m_index(mnemonic.isNull() ? -1 : int(label.indexOf(mnemonic, 0, Qt::CaseInsensitive)))
{
    if (m_index < 0) {
        setTextFormat(Qt::PlainText);
        setText(label);
        return;
    }
    setTextFormat(Qt::RichText);
    // The three parts are escaped one by one, so the underline is the only markup: "A<l" with the
    // letter l becomes "A&lt;<u>l</u>".
    setText(label.left(m_index).toHtmlEscaped() + QStringLiteral("<u>") +
            QString(label.at(m_index)).toHtmlEscaped() + QStringLiteral("</u>") +
            label.mid(m_index + 1).toHtmlEscaped());
}

ValueMenu::ValueMenu(QWidget* parent)
    : QMenu(parent)
{
}

QAction* ValueMenu::addValueAction(const QString& value, const QIcon& icon, const QString& text, bool enabled)
{
    QString shown = text;
    // A single ampersand in an action's text marks a shortcut letter and is not shown, so "A & B"
    // is passed on as "A && B".
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* action = addAction(icon, shown);
    action->setData(value);
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, [this, value] { finish(value); });
    return action;
}

// A clicked plain entry gets here with the menu already hidden. For a custom row or a letter key
// the menu is still open, and close() is what sets off the answer in chooseThen().
void ValueMenu::finish(const QString& value)
{
    m_result = value;
    close();
}

void ValueMenu::chooseThen(const QPoint& pos, QObject* guard, std::function<void(std::optional<QString>)> chosen)
{
    // Clears the value of an earlier opening, which a dismissed menu would otherwise report again.
    m_result.reset();
    // Lets the handler end its own connection at the first hide. Without that, each further
    // opening would also call the callbacks of the earlier ones. It is shared because the
    // connection is known only after the handler has been built.
    auto once = std::make_shared<QMetaObject::Connection>();
    // The menu hides before it triggers the clicked entry, so the answer is
    // read one turn of the event loop later, when the entry has set it.
    *once = connect(this, &QMenu::aboutToHide, guard ? guard : this, [this, once, chosen = std::move(chosen)] {
        QObject::disconnect(*once);
        QTimer::singleShot(0, this, [this, chosen] {
            if (chosen)
                chosen(m_result);
        });
    });
    popup(pos);
}

// The menu owns this object. The letter is lowered because keyLetter() delivers lower case, and
// the key handler is registered last, when the fields it reads are set.
MenuMnemonic::MenuMnemonic(QChar letter, QString value, bool enabled, ValueMenu* menu)
    : QObject(menu)
    , m_letter(letter.toLower())
    , m_value(std::move(value))
    , m_enabled(enabled)
    , m_menu(menu)
    , m_registration([this](QKeyEvent& e) { return handleKey(e); })
{
}

bool MenuMnemonic::handleKey(QKeyEvent& event)
{
    if (!m_enabled || m_fired || !m_menu->isVisible() || event.type() != QEvent::KeyPress)
        return false;
    if (commandModifierHeld(event))
        return false;
    if (keyLetter(event) != m_letter)
        return false;
    // Never cleared again, so one object serves for a single pick.
    m_fired = true;
    m_menu->finish(m_value);
    return true;
}

// The row and the letter key are two ways to the same value and share the enabled state. The key
// stays l for a custom label too: one without that letter shows no underline, yet the key still
// works.
QAction* deletePopupMenuItem(ValueMenu* menu, bool enabled, const QString& label)
{
    const QString text = label.isEmpty() ? uiTexts(menu).sharedDelete() : label;
    QAction* action = addRowAction(menu, QStringLiteral("delete"), enabled, 48, [&](QWidget* row, QHBoxLayout* l) {
        const QColor red = uicolor::error(menu);
        l->addWidget(iconLabel(QIcon::fromTheme(QStringLiteral("edit-delete"),
                                                menu->style()->standardIcon(QStyle::SP_TrashIcon)),
                               red, row));
        auto* t = new MnemonicText(text, QLatin1Char('l'), row);
        QPalette p = t->palette();
        // Setting the role without a colour group covers the disabled state too, so the text stays
        // red when the entry is disabled.
        p.setColor(QPalette::WindowText, red);
        t->setPalette(p);
        l->addWidget(t);
    });
    new MenuMnemonic(QLatin1Char('l'), QStringLiteral("delete"), enabled, menu);
    return action;
}

QAction* copyPopupMenuItem(ValueMenu* menu, const QString& label)
{
    const QString text = label.isEmpty() ? uiTexts(menu).sharedCopyToClipboard() : label;
    return addRowAction(menu, QStringLiteral("copy"), true, 48, [&](QWidget* row, QHBoxLayout* l) {
        // The empty colour means no tint, so the icon keeps its own colours.
        l->addWidget(iconLabel(QIcon::fromTheme(QStringLiteral("edit-copy")), {}, row));
        auto* t = new QLabel(text, row);
        t->setTextFormat(Qt::PlainText);
        l->addWidget(t);
    });
}

// The heading carries no value and is not connected to finish(), so it cannot become the result of
// the menu.
QAction* menuSectionHeader(ValueMenu* menu, const QString& label)
{
    auto* action = new QWidgetAction(menu);
    auto* t = new QLabel(label.toUpper(), menu);
    t->setTextFormat(Qt::PlainText);
    t->setFixedHeight(26);
    t->setContentsMargins(16, 0, 16, 0);
    QFont f = t->font();
    f = uifont::scaled(f, 0.85);
    f.setWeight(QFont::ExtraBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    t->setFont(f);
    QPalette p = t->palette();
    p.setColor(QPalette::WindowText, uicolor::primary(menu));
    t->setPalette(p);
    action->setDefaultWidget(t);
    action->setEnabled(false);
    menu->addAction(action);
    return action;
}

// Walks up through the parents because the focus may sit on an inner part of a field. Null answers
// false, and a combo box counts only when its text can be edited.
bool isTextInputWidget(const QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
            qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
            return true;
        if (auto* combo = qobject_cast<const QComboBox*>(w); combo && combo->isEditable())
            return true;
    }
    return false;
}

DialogMnemonics::DialogMnemonics(const QString& letters, QWidget* dialog)
    : QObject(dialog)
    , m_letters(letters)
    , m_dialog(dialog)
    , m_registration([this](QKeyEvent& e) { return handleKey(e); })
{
    // Gives the keyboard a place inside the dialog when no child has claimed the focus, since
    // handleKey() turns keys down while the focus is elsewhere.
    if (!dialog->focusWidget())
        dialog->setFocus(Qt::OtherFocusReason);
}

bool DialogMnemonics::handleKey(QKeyEvent& event)
{
    if (event.type() != QEvent::KeyPress || commandModifierHeld(event) || !m_dialog->isVisible())
        return false;
    QWidget* focus = QApplication::focusWidget();
    // Only while the dialog is where the keyboard works.
    if (focus && focus != m_dialog && !m_dialog->isAncestorOf(focus))
        return false;
    // With no focus widget at all, the active window decides. If there is none either, the key is
    // still accepted.
    if (!focus && QApplication::activeWindow() && QApplication::activeWindow() != m_dialog->window())
        return false;
    if (isTextInputWidget(focus))
        return false;
    const QChar letter = keyLetter(event);
    if (letter.isNull() || !m_letters.contains(letter))
        return false;
    // A receiver may close the dialog that owns this object, so no member is used after the
    // signal.
    emit triggered(letter);
    return true;
}

#include "moc_confirm_dialog.cpp"
