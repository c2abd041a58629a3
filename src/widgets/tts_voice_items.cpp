/*
 * Lists the narration voices in a combo box or a menu, grouped as female, male and neutral. Both
 * fill functions walk the same group list, fetch the voices by group key, skip empty groups and
 * put a title that can't be chosen before each remaining one. They append to what is already there
 * and clear nothing.
 */
#include "widgets/tts_voice_items.h"

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_scope.h"
#include "utils/constants.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QStandardItemModel>
#include <QWidgetAction>

namespace {

const AppLocalizations& voiceTexts(const QWidget* w)
{
    // Without localizations for the widget the texts fall back to German. The fallback is static,
    // so the returned reference stays valid.
    try {
        return AppLocalizations::of(w);
    } catch (const std::logic_error&) {
        static const std::unique_ptr<AppLocalizations> german = lookupAppLocalizations(QStringLiteral("de"));
        return *german;
    }
}

struct VoiceGroup {
    QString key;
    QString title;
};

QList<VoiceGroup> voiceGroups(const AppLocalizations& l)
{
    return {{QStringLiteral("female"), l.ttsVoicesFemale()},
            {QStringLiteral("male"), l.ttsVoicesMale()},
            {QStringLiteral("neutral"), l.ttsVoicesNeutral()}};
}

QFont groupTitleFont(QFont base)
{
    base.setPixelSize(12);
    base.setWeight(QFont::ExtraBold);
    return base;
}

} // namespace

void fillTtsVoiceDropdown(QComboBox* box)
{
    const AppLocalizations& l = voiceTexts(box);
    auto* model = qobject_cast<QStandardItemModel*>(box->model());
    for (const VoiceGroup& group : voiceGroups(l)) {
        const QList<TtsVoiceOption> voices = AppConstants::ttsVoicesOf(group.key);
        if (voices.isEmpty())
            continue;
        // The prefix sets a title's value apart from a plain voice id.
        box->addItem(group.title, QString(QStringLiteral("__header_") + group.key));
        // Only a standard item model can lock and style single rows; the title just added is its
        // last row.
        if (model) {
            QStandardItem* item = model->item(model->rowCount() - 1);
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            item->setFont(groupTitleFont(box->font()));
            item->setForeground(box->palette().color(QPalette::Highlight));
        }
        for (const TtsVoiceOption& voice : voices)
            box->addItem(voice.label, voice.id);
    }
}

void fillTtsVoicePopup(QMenu* menu, const QString& currentVoice)
{
    const AppLocalizations& l = voiceTexts(menu);
    // Separators go between shown groups only: without female voices, the male group still starts
    // without one.
    bool first = true;
    for (const VoiceGroup& group : voiceGroups(l)) {
        const QList<TtsVoiceOption> voices = AppConstants::ttsVoicesOf(group.key);
        if (voices.isEmpty())
            continue;
        if (!first)
            menu->addSeparator();
        first = false;
        // A widget action lets the title be a styled label; disabled, it cannot be picked.
        auto* title = new QWidgetAction(menu);
        auto* label = new QLabel(group.title, menu);
        label->setFont(groupTitleFont(menu->font()));
        label->setStyleSheet(QStringLiteral("color: palette(highlight); padding: 0 12px;"));
        label->setFixedHeight(30);
        title->setDefaultWidget(label);
        title->setEnabled(false);
        title->setData(QString(QStringLiteral("__header_") + group.key));
        menu->addAction(title);
        for (const TtsVoiceOption& voice : voices) {
            QAction* action = menu->addAction(voice.label);
            action->setData(voice.id);
            action->setCheckable(true);
            // The ticks are set once here, and an id that matches no voice leaves all of them off.
            action->setChecked(voice.id == currentVoice);
        }
    }
}
