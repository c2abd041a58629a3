/*
 * Turns the wizard's inputs into decisions and texts: which steps there are, whether one may be
 * left, what the busy cover says, and how scene texts are cut and joined. The functions keep no
 * state between calls; list edits hand back a new list, which the caller has to store. Unusable
 * input gives an unchanged list, an empty optional or false instead of an exception.
 */
#include "services/wizard/wizard_rules.h"

#include <QRegularExpression>

namespace wizard {

QList<WizardStep> steps(bool editMode)
{
    if (editMode)
        return {WizardStep::format, WizardStep::story, WizardStep::details, WizardStep::scenes};
    return {WizardStep::format, WizardStep::story, WizardStep::details, WizardStep::characters, WizardStep::scenes};
}

int wordCount(const QString& story)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // SkipEmptyParts drops the empty pieces that white space at the ends would leave: "  Es war "
    // gives 2, a blank story 0.
    return static_cast<int>(story.split(blanks, Qt::SkipEmptyParts).size());
}

bool canAdvance(WizardStep step, int words, const QString& title, int draftCount, bool splitting)
{
    switch (step) {
    case WizardStep::format:
    case WizardStep::characters: return true;
    // The limit is inclusive: 19 words hold the step back, 20 let it pass.
    case WizardStep::story: return words >= 20;
    case WizardStep::details: return !title.trimmed().isEmpty();
    // A running split blocks this step alone; the others ignore the flag.
    case WizardStep::scenes: return draftCount > 0 && !splitting;
    }
    return false;
}

// The checks run in order of priority, so a custom text hides a split running at the same time.
// editMode alone shows nothing; it only picks the wording while creating.
WizardBusy busyState(const WizardBusyFlags& f)
{
    if (f.hasBusyText)
        return WizardBusy::customText;
    if (f.loadingExisting)
        return WizardBusy::loadingExisting;
    if (f.generatingIdeas)
        return WizardBusy::generatingIdeas;
    if (f.splitting)
        return WizardBusy::splitting;
    if (f.creating)
        return f.editMode ? WizardBusy::applying : WizardBusy::creating;
    return WizardBusy::none;
}

QStringList rememberSetting(const QStringList& history, const QString& setting)
{
    const QString text = setting.trimmed();
    if (text.isEmpty())
        return history;
    // Starting with the new text and skipping its equal below moves a known setting to the front
    // instead of doubling it: B on [A, B] gives [B, A]. The comparison is exact, so a spelling
    // that differs in case stays as its own entry.
    QStringList next{text};
    for (const QString& old : history) {
        if (old != text)
            next << old;
    }
    while (next.size() > kSettingHistoryMax)
        next.removeLast();
    return next;
}

QList<WizardSuggestion> newSuggestions(const ExtractedSubjects& found, const QSet<QString>& knownLower)
{
    QList<WizardSuggestion> offer;
    const auto add = [&](const QList<SubjectSuggestion>& list, WizardSubjectKind kind) {
        for (const SubjectSuggestion& s : list) {
            const QString name = s.name.trimmed();
            // The set has to hold lower-case names already, since only the found name is lowered
            // here. Found names are not compared with each other: one given as character and as
            // place is offered twice.
            if (name.isEmpty() || knownLower.contains(name.toLower()))
                continue;
            offer.push_back({kind, name, s.description.trimmed()});
        }
    };
    add(found.characters, WizardSubjectKind::character);
    add(found.places, WizardSubjectKind::place);
    add(found.elements, WizardSubjectKind::element);
    return offer;
}

std::vector<bool> markProtagonist(std::vector<bool> flags, int index, bool on)
{
    if (index < 0 || index >= static_cast<int>(flags.size()))
        return flags;
    // Switching one on clears the others, which keeps the flags at one protagonist; switching off
    // clears only its own and may leave none.
    if (on) {
        for (std::size_t i = 0; i < flags.size(); ++i)
            flags[i] = static_cast<int>(i) == index;
    } else {
        flags[static_cast<std::size_t>(index)] = false;
    }
    return flags;
}

std::vector<bool> removeCharacter(std::vector<bool> flags, int index)
{
    if (index < 0 || index >= static_cast<int>(flags.size()))
        return flags;
    // Read before the erase, after which `index` means the next character. Removing 1 from [no,
    // yes, no] leaves [no, no], and 0 takes the role: [yes, no].
    const bool wasProtagonist = flags[static_cast<std::size_t>(index)];
    flags.erase(flags.begin() + index);
    if (wasProtagonist && !flags.empty())
        flags = markProtagonist(std::move(flags), 0, true);
    return flags;
}

std::vector<bool> addCharacter(std::vector<bool> flags)
{
    flags.push_back(flags.empty());
    return flags;
}

namespace {
QString wizardTrimEnd(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

QString wizardTrimStart(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    return text.mid(start);
}
} // namespace

// `position` counts QString's UTF-16 units. The parts are tested again after trimming, as "
// Hallo" at 2 is cut inside the text yet leaves no first part; "Hallo Welt" at 5 gives "Hallo" and
// "Welt".
std::optional<std::pair<QString, QString>> splitAt(const QString& text, int position)
{
    if (position <= 0 || position >= text.size())
        return std::nullopt;
    QString first = wizardTrimEnd(text.left(position));
    QString second = wizardTrimStart(text.mid(position));
    if (first.isEmpty() || second.isEmpty())
        return std::nullopt;
    return std::make_pair(first, second);
}

QString mergeTexts(const QString& upper, const QString& lower, const QString& joint)
{
    return wizardTrimEnd(upper) + joint + wizardTrimStart(lower);
}

std::optional<int> parseNumber(const QString& text)
{
    bool ok = false;
    // toInt also fails on trailing text and on values outside int, so "12 Seiten" gives none. A
    // sign is accepted: "-3" comes back as -3 for the caller to judge.
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<int> sceneCap(const QString& maxScenes, const QString& maxPages)
{
    std::optional<int> cap;
    if (const auto scenes = parseNumber(maxScenes); scenes && *scenes >= 1)
        cap = *scenes;
    // A limit that is no number or below 1 counts as not given rather than as 0: "10" and "6" give
    // 6, "10" and "0" give 10.
    if (const auto pages = parseNumber(maxPages); pages && *pages > 0)
        cap = cap ? std::min(*cap, *pages) : *pages;
    return cap;
}

QString subjectContext(const QList<std::pair<QString, QString>>& entries)
{
    QStringList parts;
    for (const auto& [rawName, rawDescription] : entries) {
        const QString name = rawName.trimmed();
        if (name.isEmpty())
            continue;
        const QString description = rawDescription.trimmed();
        parts << (description.isEmpty() ? name : name + QStringLiteral(": ") + description);
    }
    return parts.join(QStringLiteral("; "));
}

QList<SceneDraft> collectDrafts(const QList<std::pair<QString, QString>>& textsAndIdeas)
{
    QList<SceneDraft> drafts;
    for (const auto& [text, idea] : textsAndIdeas) {
        const QString trimmed = text.trimmed();
        // A blank text takes its idea with it, so a draft's index may be lower than that of its
        // input.
        if (trimmed.isEmpty())
            continue;
        drafts.push_back({QString(), trimmed, idea.trimmed()});
    }
    return drafts;
}

// The name is escaped, so a dot in it matches only a dot. The look-arounds test the neighbouring
// characters without consuming them and also hold at both ends of the text: "Ben" is found in
// "Ben!" but not in "Leben".
bool nameOccursIn(const QString& name, const QString& text)
{
    const QString needle = name.trimmed().toLower();
    if (needle.size() < 2)
        return false;
    // \w stays ASCII (no Unicode-properties option); the umlauts and ß are
    // named on their own, so "Jörgs" does not count as "Jörg".
    const QRegularExpression pattern(QStringLiteral("(?<![\\wäöüß])") + QRegularExpression::escape(needle) +
                                         QStringLiteral("(?![\\wäöüß])"),
                                     QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

// Built on the first call and kept until the program ends, so the reference may be held.
const QStringList& settingSuggestions()
{
    static const QStringList list{
        QStringLiteral("Ein verwunschener Wald im Herbst"),
        QStringLiteral("Ein kleines Dorf am Meer"),
        QStringLiteral("Eine bunte Stadt voller Tiere"),
        QStringLiteral("Ein gemütliches Bauernhaus"),
        QStringLiteral("Das Weltall mit freundlichen Planeten"),
        QStringLiteral("Eine Unterwasserwelt mit Korallenriffen"),
        QStringLiteral("Ein schneebedecktes Bergdorf"),
        QStringLiteral("Ein großer Zirkus mit bunten Zelten"),
        QStringLiteral("Ein verträumter Schlossgarten"),
        QStringLiteral("Eine geheimnisvolle Insel mit Palmen"),
        QStringLiteral("Ein belebter Wochenmarkt"),
        QStringLiteral("Ein Bauernhof mit vielen Tieren"),
        QStringLiteral("Ein zauberhafter Spielzeugladen"),
        QStringLiteral("Eine alte Bibliothek voller Bücher"),
        QStringLiteral("Ein Lagerfeuer unter dem Sternenhimmel"),
        QStringLiteral("Eine Wüste mit weichen Sanddünen"),
        QStringLiteral("Ein Dschungel voller exotischer Tiere"),
        QStringLiteral("Ein gemütliches Baumhaus im Garten"),
        QStringLiteral("Ein verschneiter Weihnachtswald"),
        QStringLiteral("Ein bunter Jahrmarkt mit Karussell"),
    };
    return list;
}

QString authorMenuLabel(const QString& firstName, const QString& name, const QString& noNameText)
{
    // Trimming removes the joining space when one part is empty.
    const QString label = QString(firstName + QLatin1Char(' ') + name).trimmed();
    return label.isEmpty() ? noNameText : label;
}

} // namespace wizard
