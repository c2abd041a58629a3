#pragma once

#include "models/ai_records.h"
#include "records/tables.h"
#include "services/openai/story_tools_types.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

/// The pure rules of the proofreading screen: the selection, the cost
/// estimate, the order and grouping of the findings, the report and the
/// undo of one correction.
namespace proofread {

/// The selectable categories in their fixed order.
QList<ProofCategory> selectableCategories();
/// "proof.categories": the names in selection order, unknown names skipped;
/// all four when nothing known is left.
QList<ProofCategory> parseCategories(const QString& stored);
QString formatCategories(const QList<ProofCategory>& categories);

/// A JSON array of texts, in order; anything else gives the empty list.
QStringList parseFingerprints(const QString& stored);
QString formatFingerprints(const QStringList& fingerprints);

/// The scenes sent to the AI: non-blank texts, numbered by their place in the book.
QList<ProofSceneItem> sceneItems(const std::vector<Scene>& scenes);

/// The AI cost of a run in US dollars.
double estimatedCostUsd(const QList<ProofSceneItem>& items, const QList<ProofCategory>& categories);

/// What the list shows of the findings.
struct Marks {
    QStringList resolved;
    QStringList dismissed;
    bool isResolved(const ProofFinding& f) const { return resolved.contains(f.fingerprint()); }
    bool isDismissed(const ProofFinding& f) const { return dismissed.contains(f.fingerprint()); }
};
struct Filter {
    QList<ProofCategory> categories;
    bool hideResolved = false;
    bool showDismissed = false;
};

/// The visible findings: selected categories, filters applied, by scene and
/// then the weightier severity first (stable otherwise).
QList<ProofFinding> visible(const QList<ProofFinding>& findings, const Marks& marks, const Filter& filter);
/// The findings in order, grouped by scene number (ascending).
QList<std::pair<qint64, QList<ProofFinding>>> grouped(const QList<ProofFinding>& visibleFindings);

/// The Markdown report of the visible findings. `label` names a category.
QString exportMarkdown(const QString& bookTitle, const QList<ProofFinding>& visibleFindings, const Marks& marks,
                       const std::function<QString(ProofCategory)>& label);

/// `text` with the first occurrence of `quote` replaced; none when it is not there.
std::optional<QString> replaceFirst(const QString& text, const QString& quote, const QString& replacement);

/// The part of a scene text one correction changed: the text between the
/// common prefix and suffix of before and after, widened to whole words,
/// with a little of the text around it to find it again.
struct ChangedSpan {
    QString before;  ///< the passage before the correction
    QString after;   ///< the passage the correction wrote
    QString left;    ///< text right before the passage (up to a few characters)
    QString right;   ///< text right after it
};
ChangedSpan changedSpan(const QString& before, const QString& after);
/// `current` with the correction's passage swapped back, while it still
/// stands there with its surroundings exactly once; none otherwise.
std::optional<QString> undoSpan(const QString& current, const ChangedSpan& span);

/// One footprint of the detective animation: its left edge and opacity.
struct Footprint {
    double x = 0;
    double opacity = 0;
};
/// The footprints drawn at eased position `t` (0..1), walking forth or back.
QList<Footprint> footprints(double t, bool back);
/// The mascot's left edge at eased position `t`.
double detectiveX(double t);

} // namespace proofread
