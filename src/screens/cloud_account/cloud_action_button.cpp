/*
 * Builds the push button of the account forms from child widgets and fits text fields with
 * captions, symbols and a password eye. The button's own text stays empty: a layout holds a
 * symbol, a progress circle and a text label, so setLabel() and setBusy() change these children
 * and sizeHint() measures them. The password eye keeps no state here; its owner remembers whether
 * the text is hidden and calls setPasswordHidden() from the toggle it handed to addPasswordEye().
 */
#include "screens/cloud_account/cloud_action_button.h"

#include "l10n/app_localizations.h"
#include "theme/material_icons.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

constexpr int kCloudButtonIcon = 16;

QColor cloudButtonInk(const QWidget* w, bool filled)
{
    return filled ? w->palette().color(QPalette::HighlightedText) : uicolor::primary(w);
}

} // namespace

CloudActionButton::CloudActionButton(const QString& iconName, const QString& label, bool filled, QWidget* parent)
    : QPushButton(parent)
    , m_filled(filled)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 20, 0);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(kCloudButtonIcon, kCloudButtonIcon);
    // As large as the symbol, and a hidden widget takes no room in the layout, so swapping the two
    // leaves the text in place.
    m_spinner = createSpinnerArc(kCloudButtonIcon, 2, this);
    m_spinner->hide();
    m_text = new QLabel(this);
    // Mouse events pass through the children to the button beneath, which reacts as one surface.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_icon);
    row->addWidget(m_spinner);
    row->addWidget(m_text);
    if (filled) {
        setDefault(true);
        setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 18px; }"
                                     "QPushButton:disabled { background: %2; }")
                          .arg(uicolor::primary(this).name(QColor::HexArgb),
                               uicolor::withAlpha(uicolor::primary(this), 0.45).name(QColor::HexArgb)));
    } else {
        setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: 1px solid %1; border-radius: 18px; }")
                          .arg(uicolor::outlineVariant(this).name(QColor::HexArgb)));
    }
    m_text->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                              .arg(cloudButtonInk(this, filled).name(QColor::HexArgb)));
    // Must come after the symbol and text labels are created, as it fills both.
    setLabel(iconName, label);
}

void CloudActionButton::setLabel(const QString& iconName, const QString& label)
{
    m_icon->setPixmap(materialicons::pixmap(iconName, cloudButtonInk(this, m_filled), kCloudButtonIcon));
    m_text->setText(label);
    // The button's own text is empty, so assistive tools get the label from here.
    setAccessibleName(label);
    // A new text changes sizeHint(), so the surrounding layout has to ask for it again.
    updateGeometry();
}

QString CloudActionButton::label() const { return m_text->text(); }

void CloudActionButton::setBusy(bool busy)
{
    // Only the look changes: the button takes clicks until its owner disables it, as
    // CloudLoginForm::refresh() does.
    m_busy = busy;
    m_icon->setVisible(!busy);
    m_spinner->setVisible(busy);
}

QSize CloudActionButton::sizeHint() const
{
    const QSize inner = layout()->sizeHint();
    // The layout's hint already includes the side margins. A content height of 20 gives 32 and is
    // raised to 36; one of 30 gives 42.
    return {inner.width(), std::max(36, inner.height() + 12)};
}

QLabel* cloudFieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(parent).name(QColor::HexArgb)));
    return label;
}

void addFieldSymbol(QLineEdit* field, const QString& iconName)
{
    field->addAction(materialicons::icon(iconName, uicolor::muted(field), 18), QLineEdit::LeadingPosition);
}

QAction* addPasswordEye(QLineEdit* field, std::function<void()> toggle)
{
    QAction* eye = field->addAction(QIcon(), QLineEdit::TrailingPosition);
    eye->setObjectName(QStringLiteral("passwordEye"));
    // Hidden text shows as bullets on every platform.
    field->setStyleSheet(field->styleSheet() + QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    // With the field as context, the connection ends when the field is destroyed.
    QObject::connect(eye, &QAction::triggered, field, [toggle = std::move(toggle)] { toggle(); });
    // Gives the eye its first icon and tip. The owner's own flag must therefore start as hidden
    // too.
    setPasswordHidden(field, eye, true);
    return eye;
}

void setPasswordHidden(QLineEdit* field, QAction* eye, bool hidden)
{
    const AppLocalizations& t = uiTexts(field);
    // Only the display changes; text() returns the typed password in both modes.
    field->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    const QString tip = hidden ? t.cloudLoginShowPassword() : t.cloudLoginHidePassword();
    eye->setIcon(materialicons::icon(hidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                                     uicolor::muted(field), 18));
    eye->setToolTip(tip);
    eye->setText(tip);
}

#include "moc_cloud_action_button.cpp"
