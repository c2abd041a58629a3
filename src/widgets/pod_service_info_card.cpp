/*
 * Shows a folding card about one print service and replaces it when the service changes. setKind
 * drives this: it gets the texts from textsFor, drops the old card and gives the new one a
 * callback that runs buildBody. That in turn splits the stored lists with lines() and adds a
 * section for each. The widget hides itself when a kind has no texts, and shows itself again with
 * the next card.
 */
#include "widgets/pod_service_info_card.h"

#include "l10n/app_localizations.h"
#include "services/pod/pod_bookkeeping.h"
#include "theme/material_icons.h"
#include "utils/constants_deployment.h"
#include "widgets/resizable_views.h"
#include "widgets/widget_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

/// A section of the card body: its heading and one row per line behind an icon.
void addPodInfoSection(QVBoxLayout* layout, const QString& heading, const QStringList& lines, const QString& icon,
                       const QColor& colour, const QString& rowName, QWidget* parent)
{
    auto* title = new QLabel(heading, parent);
    title->setTextFormat(Qt::PlainText);
    QFont semi = title->font();
    semi.setWeight(QFont::DemiBold);
    title->setFont(semi);
    layout->addSpacing(6);
    layout->addWidget(title);
    // An empty list leaves the heading standing alone.
    for (const QString& line : lines) {
        auto* row = new QWidget(parent);
        row->setObjectName(rowName);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        auto* mark = new QLabel(row);
        mark->setFixedSize(16, 16);
        mark->setPixmap(materialicons::pixmap(icon, colour, 16));
        // Top alignment keeps the icon beside the first line when the text wraps.
        rowLayout->addWidget(mark, 0, Qt::AlignTop);
        auto* text = new QLabel(line, row);
        text->setObjectName(QStringLiteral("podInfoLine"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        rowLayout->addWidget(text, 1);
        layout->addWidget(row);
    }
}

} // namespace

PodServiceInfoCard::PodServiceInfoCard(PodProviderKind kind, LayoutPrefs* prefs, QWidget* parent)
    : QWidget(parent)
    , m_prefs(prefs)
{
    setObjectName(QStringLiteral("podServiceInfoCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Must come after the layout is created, because setKind adds the card to layout().
    setKind(kind);
}

void PodServiceInfoCard::setKind(PodProviderKind kind)
{
    // The test for m_card lets the first call through even when `kind` equals the initial m_kind.
    // It also means that a repeated call without a card runs on and merely hides the widget again.
    if (m_card && kind == m_kind)
        return;
    m_kind = kind;
    if (m_card) {
        // Hiding removes the old card from view at once, while deleteLater waits for the event
        // loop, so a call coming from the card's own signal doesn't destroy it while its code is
        // still running.
        m_card->hide();
        m_card->deleteLater();
        m_card = nullptr;
    }
    const std::optional<PodServiceTexts> texts = textsFor(uiTexts(this), kind);
    if (!texts) {
        hide();
        return;
    }
    // The lambda below captures this copy by value, so the texts stay valid whenever the card
    // calls it, even after setKind has returned.
    const PodServiceTexts copy = *texts;
    m_card = new CollapsibleCard(QStringLiteral("ℹ"), uiTexts(this).podInfoTitle(podkind::label(kind)),
                                 QString::fromLatin1(kOpenKey), m_prefs, [this, copy] { return buildBody(copy); },
                                 true, texts->summary, nullptr, this);
    m_card->setObjectName(QStringLiteral("podInfo-") + podkind::wire(kind));
    layout()->addWidget(m_card);
    show();
}

// The returned widget has no parent, so the caller takes ownership of it.
QWidget* PodServiceInfoCard::buildBody(const PodServiceTexts& texts)
{
    const AppLocalizations& t = uiTexts(this);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* summary = new QLabel(texts.summary, body);
    summary->setObjectName(QStringLiteral("podInfoSummary"));
    summary->setTextFormat(Qt::PlainText);
    summary->setWordWrap(true);
    layout->addWidget(summary);
    addPodInfoSection(layout, t.podInfoStrengths(), lines(texts.strengths), QStringLiteral("check_circle"),
                      QColor(0xFF2E7D32), QStringLiteral("podInfoStrength"), body);
    addPodInfoSection(layout, t.podInfoWeaknesses(), lines(texts.weaknesses), QStringLiteral("remove_circle"),
                      QColor(0xFFEF6C00), QStringLiteral("podInfoWeakness"), body);
    return body;
}

std::optional<PodServiceTexts> PodServiceInfoCard::textsFor(const AppLocalizations& t, PodProviderKind kind)
{
    switch (kind) {
    case PodProviderKind::none:
        return std::nullopt;
    case PodProviderKind::lulu:
        return PodServiceTexts{t.podInfoLuluSummary(), t.podInfoLuluStrengths(), t.podInfoLuluWeaknesses()};
    case PodProviderKind::expresta:
        return PodServiceTexts{t.podInfoExprestaSummary(), t.podInfoExprestaStrengths(),
                               t.podInfoExprestaWeaknesses()};
    // The braces end the scope of `domain` before the next label; a jump past its initialisation
    // would not compile.
    case PodProviderKind::epubli: {
        const QString domain = deployment::epubliWebsiteHost();
        return PodServiceTexts{t.podInfoEpubliSummary(domain), t.podInfoEpubliStrengths(),
                               t.podInfoEpubliWeaknesses(domain)};
    }
    case PodProviderKind::peecho:
        return PodServiceTexts{t.podInfoPeechoSummary(), t.podInfoPeechoStrengths(), t.podInfoPeechoWeaknesses()};
    }
    // Reached just for a value outside the enumerators, which is handled like a kind without
    // texts.
    return std::nullopt;
}

// " Fast \r\n\n Cheap " gives "Fast" and "Cheap": trimming also removes the carriage return, and
// the blank line in between is dropped.
QStringList PodServiceInfoCard::lines(const QString& text)
{
    QStringList out;
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
    return out;
}

#include "moc_pod_service_info_card.cpp"
