#pragma once

#include <QString>

namespace numfmt {

/// Shortest decimal form that reads back as the same double, with ".0" for
/// whole numbers ("7.0", "0.35", "1e+21" stays as the exponent form).
QString shortestDouble(double value);

} // namespace numfmt
