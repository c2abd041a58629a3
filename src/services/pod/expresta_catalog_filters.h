#pragma once

#include "utils/json.h"

#include <QString>
#include <optional>

/// The picture-book filters over Expresta catalogue entries: which sizes,
/// cover papers and content papers suit a picture book. Expresta names them
/// in free German text, and its catalogue also holds postcards, calendars,
/// folders, posters and stickers.
namespace exprestacatalog {

/// The entry's "name", else "title", else "description", else empty; lower case.
QString nameOf(const Json& entry);
/// `known`: the product's options are known (then the name is only checked
/// for odd shapes; otherwise it must carry a "210 × 210 mm" size). Width and
/// height must lie within 140 … 300 mm.
bool isPictureBookSize(const Json& size, bool known);
/// A card of 200 … 400 g/m²: laminated, or matt, glossy or photo.
bool isPictureBookCoverPaper(const Json& paper);
/// A paper of 100 … 200 g/m², no card, with a plain book surface.
bool isPictureBookContentPaper(const Json& paper);
/// The weight in "170 g/m²"; none without one.
std::optional<int> paperGrams(const QString& name);

} // namespace exprestacatalog
