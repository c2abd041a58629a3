#pragma once

#include "models/cinema_settings.h"
#include "screens/storybook_designer/extra_pages_env.h"

#include <QString>
#include <QWidget>

class AppLocalizations;
class BookEditorProvider;
class FindGameRow;
class AudioRecorderRow;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
struct Scene;

/// Which extras the program offers (settings and module switch).
struct KinoExtrasSwitches {
    bool cinema = true;
    bool remoteControl = true;
    bool findGame = true;
    bool voiceRecordings = true;

    bool any() const { return cinema || remoteControl || findGame || voiceRecordings; }
    static KinoExtrasSwitches from(const SpecialPagesEnv& env);
};

/// The one-line summary of a page's extras ("keine" without any).
QString kinoExtrasSummary(const Scene& scene, const KinoExtrasSwitches& switches, const AppLocalizations& texts);

/// The page row's section "Kino & Extras": intro effects, page sound,
/// particles, presenter note, find game and narration of one scene. It
/// keeps nothing: each choice is written to the book at once, and the
/// section updates itself in place on every notification (so the note keeps
/// its focus and cursor while typed); the row need not rebuild it. With all
/// four switches off it stays hidden. A locked book dims the body and
/// ignores input there; the tile still opens and closes.
class KinoExtrasSection : public QWidget {
    Q_OBJECT
public:
    KinoExtrasSection(BookEditorProvider& book, const QString& sceneId, const SpecialPagesEnv& env,
                      bool expandedAtStart, QWidget* parent = nullptr);

    const QString& sceneId() const { return m_sceneId; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QString summaryText() const;

    QToolButton* header() const { return m_header; }
    QWidget* body() const { return m_body; }
    QComboBox* imageEffectChoice() const { return m_imageEffect; }
    QComboBox* textEffectChoice() const { return m_textEffect; }
    QComboBox* soundChoice() const { return m_sound; }
    QComboBox* particleChoice() const { return m_particle; }
    QPushButton* soundPreviewButton() const { return m_soundPlay; }
    QPushButton* imagePreviewButton() const { return m_imagePreview; }
    QPushButton* textPreviewButton() const { return m_textPreview; }
    QPushButton* particlePreviewButton() const { return m_particlePreview; }
    QLineEdit* noteField() const { return m_note; }
    QComboBox* sfxBeforeChoice() const { return m_sfxBefore; }
    QComboBox* sfxAfterChoice() const { return m_sfxAfter; }
    FindGameRow* findGameRow() const { return m_findRow; }
    AudioRecorderRow* recorderRow() const { return m_recorder; }

private:
    void rebuild();
    void refresh();

    BookEditorProvider& m_book;
    QString m_sceneId;
    SpecialPagesEnv m_env;
    bool m_expanded = false;
    KinoExtrasSwitches m_switches;
    bool m_hasText = false;
    QToolButton* m_header = nullptr;
    QLabel* m_summary = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_cinemaPart = nullptr;
    QComboBox* m_imageEffect = nullptr;
    QComboBox* m_textEffect = nullptr;
    QComboBox* m_sound = nullptr;
    QComboBox* m_particle = nullptr;
    QPushButton* m_imagePreview = nullptr;
    QPushButton* m_textPreview = nullptr;
    QPushButton* m_soundPlay = nullptr;
    QPushButton* m_particlePreview = nullptr;
    QLineEdit* m_note = nullptr;
    FindGameRow* m_findRow = nullptr;
    AudioRecorderRow* m_recorder = nullptr;
    QComboBox* m_sfxBefore = nullptr;
    QComboBox* m_sfxAfter = nullptr;
    QPushButton* m_sfxBeforePlay = nullptr;
    QPushButton* m_sfxAfterPlay = nullptr;
};

/// The section for the page row's extras slot, over the program's settings.
QWidget* createKinoExtrasSection(BookEditorProvider& book, const QString& sceneId, const SpecialPagesEnv& env,
                                 bool expandedAtStart, QWidget* parent);

/// The particle preview dialog over the presentation's particle layer;
/// returns at once. Nothing without the presentation's views.
void showParticlePreview(QWidget* parent, DesignerCinemaPeers* cinema, SceneParticle particle);
