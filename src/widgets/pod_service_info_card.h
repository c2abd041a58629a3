#pragma once

#include "models/pod_config.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class AppLocalizations;
class CollapsibleCard;
class LayoutPrefs;

/// What the info card says about one print service.
struct PodServiceTexts {
    QString summary;
    /// One strength per line.
    QString strengths;
    /// One weakness per line.
    QString weaknesses;
};

/// A folding card that introduces the chosen print service: a summary, its
/// strengths and its weaknesses. Its open state is one preference for all
/// services; for "Kein Dienst" it shows nothing and takes no space.
class PodServiceInfoCard : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kOpenKey = "pod.serviceInfo.open";

    PodServiceInfoCard(PodProviderKind kind, LayoutPrefs* prefs, QWidget* parent = nullptr);

    /// Shows a fresh card for another service.
    void setKind(PodProviderKind kind);
    PodProviderKind kind() const { return m_kind; }
    /// The card shown, null for "Kein Dienst".
    CollapsibleCard* card() const { return m_card; }

    /// The texts of a service; none for "Kein Dienst".
    static std::optional<PodServiceTexts> textsFor(const AppLocalizations& t, PodProviderKind kind);
    /// The lines of a stored list: split at line breaks, trimmed, empty ones dropped.
    static QStringList lines(const QString& text);

private:
    QWidget* buildBody(const PodServiceTexts& texts);

    PodProviderKind m_kind = PodProviderKind::none;
    LayoutPrefs* m_prefs;
    CollapsibleCard* m_card = nullptr;
};
