/*
 * Refuses live orders with one fixed message and turns a book's print choices and its last export
 * into JSON and back. Each enumeration has a wireName overload for the stored text; its reading
 * counterpart goes through epubliByWire, which compares against the same wireName, so both
 * directions stay in step. Settings are read leniently, field by field, while an export record is
 * dropped as soon as one of its four names is missing.
 */
#include "services/pod/epubli_pod_service.h"

#include <cmath>

namespace {

// The match is exact and case-sensitive: "bw" gives blackWhite, "BW" the fallback. The qualified
// call finds just the overloads declared before this template, so another enumeration needs its
// wireName in the header.
template <class E>
E epubliByWire(const std::optional<QString>& text, E fallback)
{
    if (text) {
        for (E value : enumValues<E>()) {
            if (epubli::wireName(value) == *text)
                return value;
        }
    }
    return fallback;
}

std::optional<QString> epubliText(const Json& object, const char* key)
{
    const auto it = object.find(key);
    // A number or null under the key counts as missing, since reading it as a string would throw.
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

/// A bleed only as a number of 0 or more.
std::optional<double> epubliBleed(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    const double value = it->get<double>();
    // Written as a negation so that NaN fails too; value < 0 would let it pass. Infinity needs the
    // separate test.
    if (!(value >= 0) || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

QString EpubliPodService::exportOnlyMessage()
{
    return QStringLiteral("epubli wird über den Druckdaten-Export abgewickelt, nicht über eine Live-Bestellung. "
                          "Bitte die Druckdaten erzeugen und bei epubli hochladen.");
}

EpubliPodService::EpubliPodService()
    : FixedAnswerPodService(exportOnlyMessage(), true)
{
}

namespace epubli {

QString wireName(BookBinding value)
{
    // Stored settings hold this text, so changing it, or renaming another enumerator, makes older
    // entries read as paperback.
    return value == BookBinding::saddleStitch ? QStringLiteral("saddle_stitch") : enumName(value);
}

QString label(BookBinding value)
{
    switch (value) {
    case BookBinding::paperback:
        return QStringLiteral("Softcover");
    case BookBinding::hardcover:
        return QStringLiteral("Hardcover");
    case BookBinding::coil:
        return QStringLiteral("Ringbindung");
    case BookBinding::saddleStitch:
        return QStringLiteral("Heftbindung");
    }
    return {};
}

BookBinding bindingFromWire(const std::optional<QString>& text)
{
    return epubliByWire(text, BookBinding::paperback);
}

QString wireName(PrintColor value)
{
    return value == PrintColor::blackWhite ? QStringLiteral("bw") : QStringLiteral("color");
}

QString label(PrintColor value)
{
    return value == PrintColor::blackWhite ? QStringLiteral("Schwarz-Weiß") : QStringLiteral("Farbe");
}

PrintColor colorFromWire(const std::optional<QString>& text) { return epubliByWire(text, PrintColor::color); }

QString wireName(EpubliPaper value) { return enumName(value); }

double caliperMm(EpubliPaper value)
{
    // The value counts per sheet, not per page: 200 pages are 100 sheets, so white140 gives 100 ×
    // 0.17 = 17 mm.
    switch (value) {
    case EpubliPaper::white80:
        return 0.11;
    case EpubliPaper::cream80:
        return 0.13;
    case EpubliPaper::white140:
        return 0.17;
    case EpubliPaper::white170:
        return 0.2;
    case EpubliPaper::gloss250:
        return 0.25;
    }
    // Same thickness as white140, the paper that paperFromWire falls back to.
    return 0.17;
}

QString label(EpubliPaper value)
{
    switch (value) {
    case EpubliPaper::white80:
        return QStringLiteral("80–90 g weiß, matt");
    case EpubliPaper::cream80:
        return QStringLiteral("80–90 g cremeweiß, matt");
    case EpubliPaper::white140:
        return QStringLiteral("140–150 g weiß, matt");
    case EpubliPaper::white170:
        return QStringLiteral("170 g weiß, matt");
    case EpubliPaper::gloss250:
        return QStringLiteral("250 g glänzend");
    }
    return {};
}

EpubliPaper paperFromWire(const std::optional<QString>& text) { return epubliByWire(text, EpubliPaper::white140); }

QString wireName(PaperType value) { return enumName(value); }

QString label(PaperType value)
{
    switch (value) {
    case PaperType::standard:
        return QStringLiteral("Standard");
    case PaperType::premium:
        return QStringLiteral("Premium");
    case PaperType::coated:
        return QStringLiteral("Glänzend");
    }
    return {};
}

PaperType paperTypeFromWire(const std::optional<QString>& text) { return epubliByWire(text, PaperType::standard); }

} // namespace epubli

Json EpubliExport::toJson() const
{
    Json out = Json::object();
    out["fp"] = fp.toStdString();
    out["dir"] = dir.toStdString();
    out["interior"] = interior.toStdString();
    out["cover"] = cover.toStdString();
    out["at"] = at.toIso8601().toStdString();
    return out;
}

std::optional<EpubliExport> EpubliExport::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto fp = epubliText(value, "fp");
    const auto dir = epubliText(value, "dir");
    const auto interior = epubliText(value, "interior");
    const auto cover = epubliText(value, "cover");
    if (!fp || !dir || !interior || !cover)
        return std::nullopt;
    std::optional<DateTime> at;
    if (const auto text = epubliText(value, "at"))
        at = DateTime::parseIso8601(*text);
    // A record without a readable time gets a new one at each read, so two reads of the same JSON
    // may compare unequal.
    return EpubliExport{*fp, *dir, *interior, *cover, at ? *at : DateTime::now()};
}

QString EpubliBookSettings::encode() const
{
    Json out = Json::object();
    out["binding"] = epubli::wireName(binding).toStdString();
    out["color"] = epubli::wireName(color).toStdString();
    out["paper"] = epubli::wireName(paper).toStdString();
    out["bleedInterior"] = bleedInterior;
    out["bleedCover"] = bleedCover;
    return json::dump(out);
}

std::optional<EpubliBookSettings> EpubliBookSettings::decode(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const std::optional<Json> object = json::tryParseObject(*text);
    if (!object)
        return std::nullopt;
    EpubliBookSettings s;
    // epubliText gives nothing for a missing or wrongly typed field, and each reader turns that
    // into its default, so one bad field leaves the others intact.
    s.binding = epubli::bindingFromWire(epubliText(*object, "binding"));
    s.color = epubli::colorFromWire(epubliText(*object, "color"));
    s.paper = epubli::paperFromWire(epubliText(*object, "paper"));
    s.bleedInterior = epubliBleed(*object, "bleedInterior").value_or(3.0);
    // The binding must be read before this line, as it picks the default: without "bleedCover" a
    // hardcover gets 11 mm, a coil book 3 mm. A stored 0 is kept, because value_or replaces just a
    // missing or rejected value, such as -1.
    s.bleedCover = epubliBleed(*object, "bleedCover").value_or(s.binding == BookBinding::hardcover ? 11.0 : 3.0);
    return s;
}
