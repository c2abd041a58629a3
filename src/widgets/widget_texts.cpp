#include "widgets/widget_texts.h"

#include <QWidget>
#include <memory>
#include <stdexcept>

const AppLocalizations& widgetTexts(const QWidget* context)
{
    try {
        return AppLocalizations::of(context);
    } catch (const std::logic_error&) {
        static const std::unique_ptr<AppLocalizations> german = lookupAppLocalizations(QStringLiteral("de"));
        return *german;
    }
}
