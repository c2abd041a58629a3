/*
 * Turns book data handed in by the caller into names, positions, keys and context texts; each
 * result depends on the arguments alone. Where an input may have no valid result, the function
 * answers with an empty optional instead of an error. copyDebouncedFields is the exception in
 * shape: it returns nothing and writes into its second argument. The functions stand alone, apart
 * from movedOrder, which relies on clampPosition for its target index.
 */
#include "providers/book_editor/book_editor_rules.h"

#include <QSet>

namespace bookrules {

std::vector<std::optional<QString>> uniqueImageSetNames(const std::vector<ImageSet>& sets)
{
    std::vector<std::optional<QString>> renamed;
    renamed.reserve(sets.size());
    QSet<QString> taken;
    for (const ImageSet& set : sets) {
        const QString trimmed = set.name.trimmed();
        std::optional<QString> newName;
        // The comparison uses lower case, but the new name keeps the spelling of its own set. With
        // "Wald", "wald " and "Wald (2)", the second becomes "wald (2)"; the third then finds that
        // name taken and becomes "Wald (2) (2)".
        if (!trimmed.isEmpty() && taken.contains(trimmed.toLower())) {
            for (qint64 n = 2;; ++n) {
                const QString candidate = trimmed + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
                if (!taken.contains(candidate.toLower())) {
                    newName = candidate;
                    break;
                }
            }
        }
        if (!trimmed.isEmpty())
            taken.insert((newName ? *newName : trimmed).toLower());
        renamed.push_back(newName);
    }
    return renamed;
}

std::optional<QString> storedPromptBlocks(const std::optional<QString>& blocks)
{
    if (!blocks || blocks->trimmed().isEmpty())
        return std::nullopt;
    // The text goes back untrimmed; trimming only decides whether it counts as blank.
    return blocks;
}

QString copyTitle(const QString& title)
{
    return title.isEmpty() ? QString() : title + QStringLiteral(" (Kopie)");
}

int clampPosition(int position, int count)
{
    // std::clamp needs an upper bound not below the lower one, so a negative count is raised to 0
    // first.
    return std::clamp(position, 0, std::max(0, count));
}

std::optional<QStringList> movedOrder(const QStringList& ids, int from, int to)
{
    if (from < 0 || from >= ids.size())
        return std::nullopt;
    QStringList order = ids;
    const QString moved = order.takeAt(from);
    // The size is read after the removal, so the largest target appends. Moving index 0 of A, B,
    // C, D to 2 leaves B, C, D and gives B, C, A, D.
    order.insert(clampPosition(to, static_cast<int>(order.size())), moved);
    return order;
}

std::optional<std::pair<QString, QString>> splitLinkKey(const QString& key)
{
    // Empty parts are kept by the split, so "a:" passes with an empty second part, while "a" and
    // "a:b:c" are refused.
    const QStringList parts = key.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    return std::pair{parts[0], parts[1]};
}

void copyDebouncedFields(const Scene& from, Scene& to)
{
    to.title = from.title;
    to.sceneText = from.sceneText;
    to.illustrationIdea = from.illustrationIdea;
    to.imageAspect = from.imageAspect;
    to.promptBlocks = from.promptBlocks;
    to.editorNotes = from.editorNotes;
}

QString characterContext(const std::vector<Character>& characters)
{
    QStringList entries;
    for (const Character& c : characters) {
        QString entry = c.name;
        if (c.isProtagonist)
            entry += QStringLiteral(" (Hauptfigur)");
        if (const QString description = c.description.trimmed(); !description.isEmpty())
            entry += QStringLiteral(": ") + description;
        entries << entry;
    }
    return entries.join(QStringLiteral("; "));
}

QString entityContext(const std::vector<StoryEntity>& entities)
{
    QStringList entries;
    for (const StoryEntity& e : entities) {
        QString entry = e.name;
        if (const QString description = e.description.trimmed(); !description.isEmpty())
            entry += QStringLiteral(": ") + description;
        entries << entry;
    }
    return entries.join(QStringLiteral("; "));
}

} // namespace bookrules
