/*
 * Records a key combination for the screenshot controller and shows the current one in a settings
 * row. recordScreenshotHotkey switches the controller to recording, opens the dialog and switches
 * it back when the dialog finishes or is destroyed. While the dialog is shown, key presses reach
 * handleKey, which stores the candidate with its modifiers; refresh derives the display, hint and
 * save button from those fields, and save hands them to the controller. The row follows the
 * controller's changed signal, not the dialog.
 */
#include "widgets/hotkey_recorder.h"

#include "widgets/screenshot_host.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

HotkeyRecorderDialog::HotkeyRecorderDialog(ScreenshotController& controller, QWidget* parent)
    : QDialog(parent)
    , m_controller(controller)
{
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(l.hotkeyRecorderTitle());
    setScreenTitle(this, l.hotkeyRecorderTitle());
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(0);
    layout->addWidget(dialogHeading(l.hotkeyRecorderTitle(), this));
    layout->addSpacing(12);
    auto* prompt = new QLabel(l.hotkeyRecorderPrompt(), this);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    layout->addSpacing(16);

    m_display = new QLabel(this);
    m_display->setObjectName(QStringLiteral("hotkeyDisplay"));
    m_display->setAlignment(Qt::AlignCenter);
    m_display->setMinimumWidth(320);
    m_display->setMinimumHeight(56);
    QFont big = m_display->font();
    big = uifont::scaled(big, 1.2);
    big.setWeight(QFont::DemiBold);
    m_display->setFont(big);
    layout->addWidget(m_display);

    m_hint = new QLabel(l.hotkeyRecorderNeedsModifier(), this);
    m_hint->setWordWrap(true);
    QFont small = m_hint->font();
    small = uifont::scaled(small, 0.9);
    m_hint->setFont(small);
    // The hint's room stays reserved, so the dialog keeps its size when it shows.
    QSizePolicy keep = m_hint->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_hint->setSizePolicy(keep);
    layout->addSpacing(8);
    layout->addWidget(m_hint);

    layout->addSpacing(16);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(l.sharedCancel(), this);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would press one
    // of them although it may be the key to record.
    cancel->setAutoDefault(false);
    m_save = new QPushButton(l.hotkeyRecorderSave(), this);
    m_save->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &HotkeyRecorderDialog::save);
    // Sets the starting state: waiting text, hidden hint, disabled save button.
    refresh();
}

// Keys are taken from the first showing on, not from construction. A dialog can receive further
// show events, for example after being minimised, and the check keeps it to one registration.
void HotkeyRecorderDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_keys)
        m_keys.emplace([this](QKeyEvent& e) { return handleKey(e); });
}

// Accepting and rejecting both end here. The registration is dropped before QDialog::done hides
// the dialog and emits finished.
void HotkeyRecorderDialog::done(int result)
{
    m_keys.reset();
    QDialog::done(result);
}

// The lock keys and Key_unknown count as well, so pressing one leaves an earlier candidate as it
// is.
bool HotkeyRecorderDialog::isModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Shift:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

// Pressing Ctrl is taken but changes nothing; pressing S while it is held then stores S with
// m_ctrl set. Each further key that is not a modifier replaces the candidate and all three flags,
// so the last combination wins. Releases are not taken.
bool HotkeyRecorderDialog::handleKey(QKeyEvent& event)
{
    if (event.type() != QEvent::KeyPress)
        return false;
    // Every press is taken, Escape and Enter too: they may become the hotkey.
    if (isModifierKey(event.key()))
        return true;
    const KeyHandlerList& keys = KeyHandlerList::instance();
    m_candidate = LogicalKey::fromQtKey(event.key());
    // Read at the moment of the press, so a modifier let go before the key does not count.
    m_ctrl = keys.isControlPressed();
    m_alt = keys.isAltPressed();
    m_shift = keys.isShiftPressed();
    refresh();
    return true;
}

QString HotkeyRecorderDialog::label() const
{
    if (!m_candidate)
        return {};
    return ScreenshotController::comboLabel(m_ctrl, m_alt, m_shift, *m_candidate);
}

// A key labelled "S" needs a modifier, while a longer label such as "F5" may stand alone. Without
// a candidate this is true, so canSave tests for the candidate first.
bool HotkeyRecorderDialog::bareAllowed() const
{
    return !m_candidate || m_candidate->label.size() != 1;
}

// Shift alone is enough of a modifier: Shift with S can be saved.
bool HotkeyRecorderDialog::canSave() const
{
    return m_candidate && (m_ctrl || m_alt || m_shift || bareAllowed());
}

// Checked here too, because save is public and can be called without the button. The hotkey is set
// before accept, whose finished signal ends the recording, so the controller already has the new
// combination by then.
void HotkeyRecorderDialog::save()
{
    if (!canSave())
        return;
    m_controller.setHotkey(m_ctrl, m_alt, m_shift, *m_candidate);
    accept();
}

void HotkeyRecorderDialog::refresh()
{
    // The application palette: a dialog's style sheet repaints its own Base
    // with the dialog colour, and the box must stand out from it.
    const QColor highest = QApplication::palette().color(QPalette::Base);
    const QColor box = highest.isValid() ? highest : uicolor::surface(this);
    const QColor text = m_candidate ? uicolor::text(this) : uicolor::muted(this);
    // The object name limits the rule to this label, and HexArgb carries the alpha of the colours
    // into the style sheet.
    m_display->setStyleSheet(QStringLiteral("QLabel#hotkeyDisplay { background: %1; color: %2; border-radius: 10px;"
                                            " padding: 12px; }")
                                 .arg(box.name(QColor::HexArgb), text.name(QColor::HexArgb)));
    m_display->setText(m_candidate ? label() : uiTexts(this).hotkeyRecorderWaiting());
    m_hint->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::error(this).name(QColor::HexArgb)));
    // Shown only for a candidate that cannot be saved, so it stays hidden until a first key is
    // pressed.
    m_hint->setVisible(m_candidate && !canSave());
    m_save->setEnabled(canSave());
}

void recordScreenshotHotkey(QWidget* parent, ScreenshotController& controller)
{
    // Recording starts only once the dialog exists, and ends however it goes:
    // closed, or taken down with its parent.
    auto* dialog = new HotkeyRecorderDialog(controller, parent);
    controller.setRecording(true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // May run twice, on finished and again on destroyed; both set the same value. With the
    // controller as context object, the connections end with it, so the captured reference is not
    // used after its life.
    const auto stop = [&controller] { controller.setRecording(false); };
    QObject::connect(dialog, &QDialog::finished, &controller, stop);
    // Queued: taken down with its parent, the dialog goes while that parent is
    // half destroyed, and the change must not reach the parent's own views.
    QObject::connect(dialog, &QObject::destroyed, &controller, stop, Qt::QueuedConnection);
    // Returns at once, without waiting for a result. The dialog deletes itself on closing, so no
    // pointer to it is kept.
    dialog->open();
}

ScreenshotHotkeyField::ScreenshotHotkeyField(ScreenshotController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon::fromTheme(QStringLiteral("input-keyboard")).pixmap(24, 24));
    icon->setFixedWidth(32);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new QLabel(l.hotkeyFieldTitle(), this));
    m_value = new QLabel(this);
    m_value->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(this).name(QColor::HexArgb)));
    texts->addWidget(m_value);
    row->addLayout(texts, 1);
    m_change = new QPushButton(QIcon::fromTheme(QStringLiteral("document-edit")), l.hotkeyFieldChange(), this);
    m_change->setFlat(true);
    row->addWidget(m_change);
    // The row is the dialog's parent, so destroying the row while recording also takes the dialog
    // down.
    connect(m_change, &QPushButton::clicked, this, [this] { recordScreenshotHotkey(this, m_controller); });
    const auto update = [this] { m_value->setText(m_controller.hotkeyLabel()); };
    connect(&m_controller, &ScreenshotController::changed, this, update);
    // The signal reports only later changes; the label needs its first text now.
    update();
}

#include "moc_hotkey_recorder.cpp"
