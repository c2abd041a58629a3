/*
 * Ties a text catalogue to a QObject tree and lets objects in that tree look it up. A scope object
 * owns the catalogue, and the lookup climbs from the object it is given through its parents until
 * it meets a scope. The locale functions build the catalogue that is handed to such a scope.
 * German is the one language served; other languages end in an exception.
 */
#include "l10n/app_localizations_scope.h"

#include "l10n/app_localizations_de.h"

#include <stdexcept>

AppLocalizationsScope::AppLocalizationsScope(std::unique_ptr<AppLocalizations> catalogue, QObject* parent)
    : QObject(parent), m_catalogue(std::move(catalogue))
{
    // Checked once here, because catalogue() dereferences the pointer without a test.
    if (!m_catalogue)
        throw std::invalid_argument("AppLocalizationsScope needs a catalogue");
}

const AppLocalizations* AppLocalizations::find(const QObject* context)
{
    for (const QObject* o = context; o; o = o->parent()) {
        if (const auto* scope = qobject_cast<const AppLocalizationsScope*>(o))
            return &scope->catalogue();
        // A scope that hangs beside the asking object's branch is found through their common
        // parent; searching direct children only keeps scopes deeper in other branches from
        // answering.
        if (const auto* scope = o->findChild<AppLocalizationsScope*>(QString(), Qt::FindDirectChildrenOnly))
            return &scope->catalogue();
    }
    return nullptr;
}

const AppLocalizations& AppLocalizations::of(const QObject* context)
{
    if (const AppLocalizations* found = find(context))
        return *found;
    throw std::logic_error("AppLocalizations::of: no AppLocalizationsScope above the given object");
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale& locale)
{
    if (locale.language() == QLocale::German)
        return std::make_unique<AppLocalizationsDe>(QStringLiteral("de"));
    throw std::invalid_argument(
        QStringLiteral("AppLocalizations: unsupported locale \"%1\"").arg(locale.name()).toStdString());
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString& localeName)
{
    const QLocale locale(localeName);
    if (locale.language() == QLocale::German)
        return lookupAppLocalizations(locale);
    // QLocale turns an unknown name into the C locale, so the message quotes the text as passed
    // in.
    throw std::invalid_argument(
        QStringLiteral("AppLocalizations: unsupported locale \"%1\"").arg(localeName).toStdString());
}

bool AppLocalizationsDelegate::isSupported(const QLocale& locale)
{
    return locale.language() == QLocale::German;
}

std::unique_ptr<AppLocalizations> AppLocalizationsDelegate::load(const QLocale& locale)
{
    return lookupAppLocalizations(locale);
}

#include "moc_app_localizations_scope.cpp"
