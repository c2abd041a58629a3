/*
 * Finds a localization entry by its key and renders it from textual arguments. The converters in
 * catalogue_detail parse single arguments, and malformed numbers or a wrong argument count end in
 * std::invalid_argument.
 */
#include "l10n/app_localization_catalogue.h"

#include <stdexcept>

namespace {

[[noreturn]] void badArgument(const QStringList& args, qsizetype index, const char* what)
{
    // Positions are reported from one, so index 0 reads "argument 1".
    throw std::invalid_argument(QStringLiteral("argument %1 (\"%2\") is not %3")
                                    .arg(index + 1)
                                    .arg(args.value(index))
                                    .arg(QLatin1String(what))
                                    .toStdString());
}

} // namespace

QString L10nEntry::render(const AppLocalizations& l, const QStringList& args) const
{
    // The count must be checked here, since the converters read through value(), which turns a
    // missing argument into an empty string.
    if (args.size() != qsizetype(params.size())) {
        throw std::invalid_argument(QStringLiteral("%1 takes %2 arguments, got %3")
                                        .arg(QLatin1String(key))
                                        .arg(params.size())
                                        .arg(args.size())
                                        .toStdString());
    }
    return invoke(l, args);
}

const L10nEntry* findAppLocalization(QStringView key)
{
    for (const L10nEntry& e : appLocalizationCatalogue()) {
        if (key == QLatin1String(e.key))
            return &e;
    }
    return nullptr;
}

namespace catalogue_detail {

qint64 toNum(const QStringList& args, qsizetype index)
{
    bool ok = false;
    // The whole text must parse: "12" gives 12, while "1.5" or an empty string throws.
    const qint64 v = args.value(index).toLongLong(&ok);
    if (!ok)
        badArgument(args, index, "a whole number");
    return v;
}

QString toText(const QStringList& args, qsizetype index)
{
    return args.value(index);
}

QVariant toAny(const QStringList& args, qsizetype index)
{
    return args.value(index);
}

double toReal(const QStringList& args, qsizetype index)
{
    bool ok = false;
    // Parsing follows the C locale, so "1.5" is accepted and "1,5" throws.
    const double v = args.value(index).toDouble(&ok);
    if (!ok)
        badArgument(args, index, "a number");
    return v;
}

} // namespace catalogue_detail
