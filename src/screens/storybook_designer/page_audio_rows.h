#pragma once

#include "screens/storybook_designer/extra_pages_env.h"

#include <QString>
#include <QToolButton>
#include <QWidget>
#include <memory>

class BookEditorProvider;
class QLabel;

/// The narration line of a page's extras: play or stop the author's own
/// recording, delete it (no confirmation), record it anew in the cinema.
/// Owns its player, released with the row.
class AudioRecorderRow : public QWidget {
    Q_OBJECT
public:
    AudioRecorderRow(BookEditorProvider& book, const QString& sceneId, const SpecialPagesEnv& env,
                     QWidget* parent = nullptr);
    ~AudioRecorderRow() override;

    void refresh();
    void togglePlay();
    /// Stops playback, then opens the cinema's recording mode for the scene.
    void record();
    bool isPlaying() const { return m_playing; }
    PagePlayer* player() const { return m_player.get(); }

    QLabel* text() const { return m_text; }
    QToolButton* playButton() const { return m_play; }
    QToolButton* deleteButton() const { return m_delete; }
    QToolButton* recordButton() const { return m_record; }

private:
    void setPlaying(bool playing);

    BookEditorProvider& m_book;
    QString m_sceneId;
    std::unique_ptr<PagePlayer> m_player;
    // Records in the presentation; none: the button is not offered.
    DesignerCinemaPeers* m_cinema;
    bool m_playing = false;
    QLabel* m_text = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_delete = nullptr;
    QToolButton* m_record = nullptr;
};

/// The page row's speaker button for a scene's recording; owns its player.
class ScenePlayButton : public QToolButton {
    Q_OBJECT
public:
    ScenePlayButton(BookEditorProvider& book, const QString& sceneId, const SpecialPagesEnv& env,
                    QWidget* parent = nullptr);
    ~ScenePlayButton() override;

    void toggle();
    bool isPlaying() const { return m_playing; }
    PagePlayer* player() const { return m_player.get(); }

private:
    void setPlaying(bool playing);

    BookEditorProvider& m_book;
    QString m_sceneId;
    std::unique_ptr<PagePlayer> m_player;
    bool m_playing = false;
};
