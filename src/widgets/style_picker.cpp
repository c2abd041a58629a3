#include "widgets/style_picker.h"

#include "l10n/app_localizations.h"
#include "utils/constants.h"
#include "widgets/widget_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

StylePickerDialog::StylePickerDialog(const QString& current, QWidget* parent)
    : QDialog(parent)
{
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(l.stylePickerTitle());
    auto* column = new QVBoxLayout(this);
    column->addWidget(dialogHeading(l.stylePickerTitle(), this));
    m_list = new QListWidget(this);
    m_list->setWordWrap(true);
    m_list->setTextElideMode(Qt::ElideNone);
    for (const BookArtStyle& style : AppConstants::bookArtStyles()) {
        auto* item = new QListWidgetItem(style.name + QLatin1Char('\n') + style.prompt, m_list);
        item->setData(Qt::UserRole, style.prompt);
        item->setToolTip(style.prompt);
        if (style.prompt.trimmed() == current.trimmed() && !current.trimmed().isEmpty())
            m_list->setCurrentItem(item);
    }
    column->addWidget(m_list, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(l.sharedCancel(), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
    auto* choose = new QPushButton(l.wizardReplaceConfirm(), this);
    choose->setDefault(true);
    choose->setEnabled(m_list->currentItem() != nullptr);
    connect(m_list, &QListWidget::currentItemChanged, choose,
            [choose](QListWidgetItem* item) { choose->setEnabled(item != nullptr); });
    connect(choose, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    row->addWidget(choose);
    column->addLayout(row);
    resize(520, 600);
}

std::optional<QString> StylePickerDialog::chosenPrompt() const
{
    if (QListWidgetItem* item = m_list->currentItem())
        return item->data(Qt::UserRole).toString();
    return std::nullopt;
}

std::optional<QString> showStylePicker(QWidget* parent, const QString& current)
{
    QPointer<StylePickerDialog> dialog = new StylePickerDialog(current, parent);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return std::nullopt;
    const std::optional<QString> chosen = accepted ? dialog->chosenPrompt() : std::nullopt;
    delete dialog;
    return chosen;
}
