#pragma once

#include <QDialog>
#include <QSize>
#include <QString>
#include <QUrl>

class QLabel;
class QPushButton;
class QScrollArea;

/// Sizes of the about dialog for a window: below 600 logical pixels it is
/// compact (6 % margins, full width), otherwise margins 40/24 and at most 690 wide.
struct AboutDialogGeometry {
    bool compact = false;
    int sideMargin = 40;
    int verticalMargin = 24;
    /// The dialog's width and its largest height for that window.
    int width = 690;
    int maxHeight = 0;
};
AboutDialogGeometry aboutDialogGeometry(QSize window);

/// The maker's website (a deployment value, with the program's own address
/// when none is given) and the developer shown under "Entwickelt von".
QString aboutWebsite();
QString aboutDeveloper();
/// `url` without its scheme and the "//" after it.
QString websiteLabel(const QString& url);

/// Where the about dialog and the music credits reach outside themselves.
/// Without one they use the platform's browser and the program's own
/// licence and credits dialogs; tests hand their own.
class AboutOutside {
public:
    virtual ~AboutOutside() = default;
    /// Opens a link in an external application; false when the platform could not.
    virtual bool openUrl(const QUrl& url) = 0;
    virtual void showLicenses(QWidget* parent) = 0;
    virtual void showMusicCredits(QWidget* parent) = 0;
};

/// "Über Bilvaro": the header with logo, wordmark, tagline and version, the
/// four main features, the developer, the website, the font and data note,
/// and the buttons for the licences, the music credits and closing.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    /// `outside` (when given) outlives the dialog.
    explicit AboutDialog(QWidget* parent = nullptr, AboutOutside* outside = nullptr);

    bool isCompact() const { return m_geometry.compact; }
    /// "v0.9.4" in the compact header, "Version 0.9.4" in the wide one.
    QString versionText() const;
    QPushButton* websiteButton() const { return m_website; }
    QPushButton* licensesButton() const { return m_licenses; }
    QPushButton* musicButton() const { return m_music; }
    QPushButton* closeButton() const { return m_close; }

    /// Opens the website; a failure shows an error message while the dialog lives.
    void openWebsite();

private:
    AboutOutside* m_outside = nullptr;
    AboutDialogGeometry m_geometry;
    QLabel* m_version = nullptr;
    QPushButton* m_website = nullptr;
    QPushButton* m_licenses = nullptr;
    QPushButton* m_music = nullptr;
    QPushButton* m_close = nullptr;
};

/// Shows the about dialog over `parent`, fading it in; it deletes itself when closed.
void showAboutDialog(QWidget* parent);

/// "Musik-Nachweise": the cinema tracks that need a credit, with their credit
/// lines and source links.
class MusicCreditsDialog : public QDialog {
    Q_OBJECT
public:
    explicit MusicCreditsDialog(QWidget* parent = nullptr, AboutOutside* outside = nullptr);
    int entryCount() const { return m_entries; }

private:
    int m_entries = 0;
};
/// Opens the credits over `parent`; the dialog deletes itself when closed.
QDialog* showMusicCreditsDialog(QWidget* parent);
