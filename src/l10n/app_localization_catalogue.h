#pragma once

#include "l10n/app_localizations.h"

#include <QStringList>
#include <QStringView>

#include <vector>

/// Kind of a message parameter in the text table.
enum class L10nParam { Num, Text, Any, Real };

/// One key of the text catalogue with its parameter kinds and a uniform way
/// to call its accessor, so that the whole table can be walked (checks,
/// previews) without naming every key.
struct L10nEntry {
    const char* key;
    std::vector<L10nParam> params;
    QString (*invoke)(const AppLocalizations&, const QStringList&);

    bool isPlain() const { return params.empty(); }

    /// Calls the accessor with `args` read as the parameter kinds (numbers as
    /// decimal digits, reals with a decimal point). Throws std::invalid_argument
    /// for a wrong argument count or an argument that is no number.
    QString render(const AppLocalizations& l, const QStringList& args = {}) const;
};

/// Every key of the catalogue, in table order.
const std::vector<L10nEntry>& appLocalizationCatalogue();

/// The entry of `key`, or nullptr.
const L10nEntry* findAppLocalization(QStringView key);

namespace catalogue_detail {
qint64 toNum(const QStringList& args, qsizetype index);
QString toText(const QStringList& args, qsizetype index);
QVariant toAny(const QStringList& args, qsizetype index);
double toReal(const QStringList& args, qsizetype index);
} // namespace catalogue_detail
