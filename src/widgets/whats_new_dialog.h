#pragma once

#include "widgets/whats_new.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <optional>

class LayoutPrefs;
class QAbstractButton;
class QLabel;
class QVBoxLayout;
class QWidget;

/// UI preference holding the version whose notes were last offered.
inline const QString seenWhatsNewKey = QStringLiteral("seen.whatsNew");

/// The start-up check of the home screen: when the notes name the running
/// version and it was not offered yet, marks it as offered and answers the
/// version seen before ("" on a first start) to open the dialog with; none
/// when nothing is to be shown, also when the welcome dialog was shown
/// during this start.
std::optional<QString> takeWhatsNewOffer(LayoutPrefs& prefs, bool welcomeShownThisStart);

/// One release in the dialog: version, month, the "NEU" badge when it is
/// newer than the version seen last, and its changes when expanded.
class ReleaseTile : public QWidget {
    Q_OBJECT
public:
    ReleaseTile(const ReleaseNotes& release, const QList<ReleaseChange>& changes, bool isNew, bool expanded,
                QWidget* parent = nullptr);

    QString version() const { return m_version; }
    bool isNew() const { return m_isNew; }
    bool isExpanded() const;
    void setExpanded(bool expanded);

private:
    QString m_version;
    bool m_isNew;
    QWidget* m_body = nullptr;
    QAbstractButton* m_toggle = nullptr;
};

/// The release notes with a filter by kind; releases newer than the version
/// seen last are highlighted.
class WhatsNewDialog : public QDialog {
    Q_OBJECT
public:
    explicit WhatsNewDialog(std::optional<QString> sinceVersion, QWidget* parent = nullptr);

    std::optional<ChangeKind> filter() const { return m_filter; }
    void setFilter(const std::optional<ChangeKind>& filter);

    QList<ReleaseTile*> tiles() const;
    /// Whether the "Neu seit deinem letzten Besuch" header is shown.
    bool showsNewHeader() const { return m_newHeader != nullptr; }
    /// Version of the tile that follows the divider; empty without divider.
    QString versionAfterDivider() const { return m_versionAfterDivider; }
    QString countsText() const;

private:
    void rebuildSections();

    std::optional<QString> m_since;
    std::optional<ChangeKind> m_filter;
    QLabel* m_counts = nullptr;
    QList<QAbstractButton*> m_chips;
    QWidget* m_sectionsHost = nullptr;
    QVBoxLayout* m_sections = nullptr;
    QWidget* m_newHeader = nullptr;
    QString m_versionAfterDivider;
};

/// Shows the dialog modally; returns when it is closed.
void showWhatsNewDialog(QWidget* parent, const std::optional<QString>& sinceVersion = std::nullopt);
