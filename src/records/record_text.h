#pragma once

#include "utils/date_time.h"

#include <QString>
#include <optional>

/// The text of one field in a record's text form (`Scene(id: …, …)`), used by
/// the generated records' toString().
namespace recordtext {

QString show(const QString& v);
QString show(qint64 v);
QString show(double v);
QString show(bool v);
QString show(const DateTime& v);
template <class T>
QString show(const std::optional<T>& v)
{
    return v ? show(*v) : QStringLiteral("null");
}

} // namespace recordtext
