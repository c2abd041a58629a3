#pragma once

#include "l10n/app_localizations.h"

#include <QObject>

/// Holds the catalogue for an object tree: the root view creates one as a
/// child of its top-level object, and AppLocalizations::of finds it from any
/// object below.
class AppLocalizationsScope : public QObject {
    Q_OBJECT
public:
    AppLocalizationsScope(std::unique_ptr<AppLocalizations> catalogue, QObject* parent);

    const AppLocalizations& catalogue() const { return *m_catalogue; }

private:
    std::unique_ptr<AppLocalizations> m_catalogue;
};

/// Decides which locales the catalogue serves and builds it for them.
class AppLocalizationsDelegate {
public:
    /// True exactly for the language "de"; country and script parts do not matter.
    static bool isSupported(const QLocale& locale);
    /// The catalogue for `locale`, built at once (see lookupAppLocalizations).
    static std::unique_ptr<AppLocalizations> load(const QLocale& locale);
    /// The catalogue holds no state, so a new delegate never asks for a reload.
    static bool shouldReload() { return false; }
};
