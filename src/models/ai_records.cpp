/*
 * Converts the records of the AI helpers and the proofreading service between JSON, stored text
 * and display text. Answers from outside are read field by field, and list elements of the wrong
 * type are skipped so that one bad entry does not lose the others. Reports, findings and scene
 * notes can also be written back, with the same keys that their readers expect. Scene notes go one
 * step further: encode and decode turn a whole list into one stored string and back. The remaining
 * functions build Markdown, labels or keys from records already read.
 */
#include "models/ai_records.h"
#include "models/json_read.h"
#include "models/markdown_lines.h"

using namespace jsonread;

namespace {

// Includes the spaces on both sides, so it is put directly between two texts.
const QString kEmDash = QStringLiteral(" — ");

} // namespace

std::optional<TokenUsage> TokenUsage::fromJson(const std::optional<Json>& usage)
{
    if (!usage)
        return std::nullopt;
    const Json& o = *usage;
    // Services name these counts in two ways. Each key is chosen on its own, so an object that
    // mixes the two styles is still read.
    const char* promptKey = member(o, "prompt_tokens") ? "prompt_tokens" : "input_tokens";
    const char* completionKey = member(o, "completion_tokens") ? "completion_tokens" : "output_tokens";
    // With none of the counts present there is nothing to report. Returning nullopt keeps that
    // apart from a real usage of 0 tokens.
    if (!member(o, promptKey) && !member(o, completionKey) && !member(o, "total_tokens"))
        return std::nullopt;
    TokenUsage u;
    u.promptTokens = integer(o, promptKey);
    u.completionTokens = integer(o, completionKey);
    // A missing total is the sum of the parts, so 120 and 30 give 150. A total that was sent is
    // kept even if it differs from the sum.
    u.totalTokens = integer(o, "total_tokens", u.promptTokens + u.completionTokens);
    return u;
}

SceneReadability SceneReadability::fromJson(const Json& o)
{
    // Filled by position: scene, age range, note.
    return {integer(o, "scene"), trimmedText(o, "age_range"), trimmedText(o, "note")};
}

Json SceneReadability::toJson() const
{
    return Json{{"scene", scene}, {"age_range", ageRange.toStdString()}, {"note", note.toStdString()}};
}

ReadabilityReport ReadabilityReport::fromJson(const Json& o)
{
    ReadabilityReport r;
    r.ageRange = trimmedText(o, "age_range");
    r.readingLevel = trimmedText(o, "reading_level");
    r.avgSentenceWords = real(o, "avg_sentence_words", 0);
    r.assessment = trimmedText(o, "assessment");
    r.difficultWords = textList(o, "difficult_words");
    r.tips = textList(o, "tips");
    if (const Json* scenes = member(o, "scenes"); scenes && scenes->is_array()) {
        for (const Json& s : *scenes) {
            if (s.is_object())
                r.scenes << SceneReadability::fromJson(s);
        }
    }
    r.targetAge = trimmedText(o, "target_age");
    // Without a verdict the text counts as suitable, so a missing field does not show up as "passt
    // nicht" in the Markdown.
    r.fitsTarget = flag(o, "fits_target", true);
    r.targetNote = trimmedText(o, "target_note");
    return r;
}

Json ReadabilityReport::toJson() const
{
    Json sceneList = Json::array();
    for (const SceneReadability& s : scenes)
        sceneList.push_back(s.toJson());
    // The keys must match those in fromJson, or a stored report would lose fields when it is read
    // again.
    return Json{{"age_range", ageRange.toStdString()},
                {"reading_level", readingLevel.toStdString()},
                {"avg_sentence_words", avgSentenceWords},
                {"assessment", assessment.toStdString()},
                {"difficult_words", fromList(difficultWords)},
                {"tips", fromList(tips)},
                {"scenes", sceneList},
                {"target_age", targetAge.toStdString()},
                {"fits_target", fitsTarget},
                {"target_note", targetNote.toStdString()}};
}

bool ReadabilityReport::isEmpty() const
{
    // These four fields alone decide. A report that holds just a reading level, a word list or a
    // target age still counts as empty.
    return ageRange.isEmpty() && assessment.isEmpty() && tips.isEmpty() && scenes.isEmpty();
}

// Writes the title and the recommended age in every case and adds most other blocks only when
// their data is there. The average sentence length does not appear in the text.
QString ReadabilityReport::toMarkdown(const QString& title) const
{
    MarkdownLines md;
    md.line(QStringLiteral("# Lesbarkeit & Alter: ") + title);
    md.blank();
    // An empty age range becomes a dash, so the line stays complete. With the range "6–8" and the
    // level "leicht" the line ends in "6–8 (leicht)".
    QString age = QStringLiteral("**Empfohlenes Lesealter:** ") + (ageRange.isEmpty() ? QStringLiteral("—") : ageRange);
    if (!readingLevel.isEmpty())
        age += QStringLiteral(" (") + readingLevel + QLatin1Char(')');
    md.line(age);
    // The verdict is meaningful only together with a target age, so without one both fitsTarget
    // and targetNote are left out.
    if (!targetAge.isEmpty()) {
        md.blank();
        QString target = QStringLiteral("**Zielalter ") + targetAge + QStringLiteral(":** ")
            + (fitsTarget ? QStringLiteral("passt") : QStringLiteral("passt nicht"));
        if (!targetNote.isEmpty())
            target += kEmDash + targetNote;
        md.line(target);
    }
    if (!assessment.isEmpty()) {
        md.blank();
        md.line(assessment);
    }
    if (!scenes.isEmpty()) {
        md.section(QStringLiteral("Pro Seite"));
        for (const SceneReadability& s : scenes) {
            // Scene 3 with range "4–6" and note "kurz" becomes "- **Szene 3:** 4–6 — kurz".
            QString line = QStringLiteral("- **Szene ") + QString::number(s.scene) + QStringLiteral(":** ") + s.ageRange;
            if (!s.note.isEmpty())
                line += kEmDash + s.note;
            md.line(line);
        }
    }
    if (!difficultWords.isEmpty()) {
        md.section(QStringLiteral("Schwierige Wörter"));
        md.line(difficultWords.join(QStringLiteral(", ")));
    }
    md.bulletSection(QStringLiteral("Tipps"), tips);
    return md.text();
}

SceneAnnotation SceneAnnotation::fromJson(const Json& o)
{
    SceneAnnotation a;
    a.id = text(o, "id");
    a.note = text(o, "note");
    a.quote = text(o, "quote");
    // -1 marks a note without a text position; toJson leaves such a start out, and it is read back
    // as -1.
    a.start = integer(o, "start", -1);
    a.category = enumFromName<ProofCategory>(optionalText(o, "category"));
    // A status field takes precedence. Notes without one derive it from the boolean "resolved",
    // and since toJson writes only the status, they carry it after the next save.
    if (const auto status = optionalText(o, "status"))
        a.status = enumFromName<AnnotationStatus>(*status);
    else
        a.status = isTrue(o, "resolved") ? AnnotationStatus::done : AnnotationStatus::open;
    a.createdAt = dateTime(o, "createdAt");
    return a;
}

Json SceneAnnotation::toJson() const
{
    Json o{{"id", id.toStdString()}, {"note", note.toStdString()}};
    // Optional fields are written only when they hold something, which keeps the stored string
    // short.
    if (!quote.isEmpty())
        o["quote"] = quote.toStdString();
    if (start >= 0)
        o["start"] = start;
    o["category"] = enumName(category).toStdString();
    o["status"] = enumName(status).toStdString();
    if (createdAt)
        o["createdAt"] = createdAt->toIso8601().toStdString();
    return o;
}

// Missing text, broken JSON and anything but an array give an empty list rather than an error.
QList<SceneAnnotation> SceneAnnotation::decode(const std::optional<QString>& stored)
{
    QList<SceneAnnotation> out;
    if (!stored)
        return out;
    const auto parsed = json::tryParse(*stored);
    if (!parsed || !parsed->is_array())
        return out;
    for (const Json& element : *parsed) {
        if (!element.is_object())
            continue;
        // The try block encloses a single element, so an exception ends the reading of that note
        // and the loop goes on with the next.
        try {
            SceneAnnotation a = fromJson(element);
            // Notes without an id are dropped.
            if (!a.id.isEmpty())
                out << std::move(a);
        } catch (const ModelJsonError&) {
            // One damaged note must not cost the scene its other notes.
        }
    }
    return out;
}

std::optional<QString> SceneAnnotation::encode(const QList<SceneAnnotation>& annotations)
{
    // An empty list is stored as no value instead of "[]"; decode turns both into an empty list.
    if (annotations.isEmpty())
        return std::nullopt;
    Json array = Json::array();
    for (const SceneAnnotation& a : annotations)
        array.push_back(a.toJson());
    return json::dump(array);
}

// Identifies a finding by category, scene and quoted text. The suggestion is left out, so a copy
// from copyWith keeps the same fingerprint. The quote stands last, so a "|" inside it cannot be
// mistaken for one of the two separators before it.
QString ProofFinding::fingerprint() const
{
    return enumName(category) + QLatin1Char('|') + QString::number(scene) + QLatin1Char('|') + quote;
}

ProofFinding ProofFinding::copyWith(const QString& newSuggestion) const
{
    ProofFinding copy = *this;
    copy.suggestion = newSuggestion;
    return copy;
}

LanguageToolMatch LanguageToolMatch::fromJson(const Json& o)
{
    LanguageToolMatch m;
    m.offset = integer(o, "offset");
    m.length = integer(o, "length");
    m.message = text(o, "message");
    m.shortMessage = text(o, "shortMessage");
    if (const Json* list = member(o, "replacements"); list && list->is_array()) {
        for (const Json& r : *list) {
            // Each replacement is an object with its text under "value"; entries without such a
            // text are skipped.
            if (const Json* value = member(r, "value"); value && value->is_string())
                m.replacements << QString::fromStdString(value->get<std::string>());
        }
    }
    const Json* rule = member(o, "rule");
    // A named object rather than a temporary, because the two references below may bind to it and
    // are used until the end of the function. A missing rule or category then reads like one
    // without fields.
    const Json emptyObject = Json::object();
    const Json& ruleObject = rule && rule->is_object() ? *rule : emptyObject;
    m.ruleId = text(ruleObject, "id");
    const Json* category = member(ruleObject, "category");
    const Json& categoryObject = category && category->is_object() ? *category : emptyObject;
    m.categoryId = text(categoryObject, "id");
    m.categoryName = text(categoryObject, "name");
    return m;
}

bool LanguageToolMatch::isStyle() const
{
    static const QStringList styleCategories = {QStringLiteral("STYLE"), QStringLiteral("REDUNDANCY"),
                                                QStringLiteral("PLAIN_ENGLISH"), QStringLiteral("TYPOGRAPHY")};
    // Categories must match a list entry as a whole, whereas a rule id counts as soon as it
    // contains STYLE anywhere. Both are put in upper case first, so the case that was sent does
    // not matter.
    return styleCategories.contains(categoryId.toUpper()) || ruleId.toUpper().contains(QLatin1String("STYLE"));
}

QString LanguageToolConfig::effectiveUrl() const
{
    // An address of nothing but spaces counts as not set and selects the public service.
    const QString trimmed = url.trimmed();
    return trimmed.isEmpty() ? publicApiUrl() : trimmed;
}

CharacterConsistencyFinding CharacterConsistencyFinding::fromJson(const Json& o)
{
    return {integer(o, "scene"), text(o, "title"), flag(o, "appears", false),
            enumFromName<ConsistencyVerdict>(optionalText(o, "verdict")), text(o, "note")};
}

Json CharacterConsistencyFinding::toJson() const
{
    // The verdict is stored by name, not by number, in the form that enumFromName reads back.
    return Json{{"scene", scene},
                {"title", title.toStdString()},
                {"appears", appears},
                {"verdict", enumName(verdict).toStdString()},
                {"note", note.toStdString()}};
}

// Expects an object with an "issues" array. Any other answer gives an empty list, the same result
// as an answer that reports no issues.
QList<AnatomyIssue> AnatomyIssue::parseList(const QString& answer)
{
    QList<AnatomyIssue> out;
    const auto parsed = json::tryParse(answer);
    if (!parsed || !parsed->is_object())
        return out;
    const Json* issues = member(*parsed, "issues");
    if (!issues || !issues->is_array())
        return out;
    for (const Json& element : *issues) {
        if (!element.is_object())
            continue;
        const QString problem = trimmedText(element, "problem");
        // The problem text is required and the location optional; a problem of nothing but spaces
        // is empty after trimming and is dropped.
        if (!problem.isEmpty())
            out << AnatomyIssue{problem, trimmedText(element, "location")};
    }
    return out;
}

QString AnatomyIssue::label() const
{
    // "Sechs Finger" at "linke Hand" becomes "Sechs Finger (linke Hand)"; without a location no
    // empty brackets appear.
    return location.isEmpty() ? problem : problem + QStringLiteral(" (") + location + QLatin1Char(')');
}
