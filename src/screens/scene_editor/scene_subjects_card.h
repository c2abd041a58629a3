#pragma once

#include "widgets/scene_card.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class BookEditorProvider;
class CollapsibleCard;
class LayoutPrefs;
class LayoutVisibilityProvider;
class QAbstractButton;
class QLabel;
class QVBoxLayout;

/// The overlapping row of avatars of the subjects linked to a scene, in the
/// editor's form of the shared avatar row (`staggeredavatars`).
class StaggeredAvatars : public QWidget {
    Q_OBJECT
public:
    explicit StaggeredAvatars(QList<SubjectAvatar> items, QWidget* parent = nullptr);

    /// Width of a row of `count` items (0 for none).
    static int rowWidth(int count);
    /// The "+n" text, empty when all items show.
    QString moreText() const;
    int shownCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<SubjectAvatar> m_items;
    QList<QImage> m_images;
};

/// "Im Bild enthalten": one chip per subject of the book, grouped as
/// "Figuren", "Orte" and "Gegenstände", selected while the scene links the
/// subject; a click links or unlinks it. The header shows the avatars of the
/// linked subjects and a button that removes all links after asking. Holds
/// no state: `refresh` reads everything from the book again.
class SceneSubjectsCard : public QWidget {
    Q_OBJECT
public:
    SceneSubjectsCard(BookEditorProvider& book, LayoutPrefs* prefs, LayoutVisibilityProvider* visibility,
                      QWidget* parent = nullptr);

    void setScene(const QString& sceneId);
    /// A locked book or a read-only session: chips and the clear button are inert.
    void setReadOnly(bool readOnly);
    /// Rebuilds the card when what it shows has changed.
    void refresh();
    /// Asks, then removes every link of the scene; no links: no question.
    void clearSubjects();

    QString titleText() const;
    /// The chips, in the order shown.
    QList<QAbstractButton*> chips() const;
    QStringList groupLabels() const;
    StaggeredAvatars* avatars() const { return m_avatars; }
    QAbstractButton* clearButton() const { return m_clear; }
    QLabel* emptyText() const { return m_empty; }
    CollapsibleCard* card() const { return m_card; }
    bool isCompact() const { return m_compact; }

    /// The question before clearing; tests answer it. Default: the shared confirmation.
    /// It answers through `answered` once the question closed.
    std::function<void(QWidget* parent, const QString& message, const QString& title,
                       const std::function<void(bool)>& answered)>
        confirm;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString signature() const;
    void rebuild();
    QWidget* buildBody(QWidget* host);

    BookEditorProvider& m_book;
    LayoutPrefs* m_prefs;
    LayoutVisibilityProvider* m_visibility;
    QString m_sceneId;
    QString m_built;
    bool m_compact = false;
    bool m_readOnly = false;
    bool m_wideTitle = true;
    QWidget* m_window = nullptr;
    QVBoxLayout* m_layout;
    CollapsibleCard* m_card = nullptr;
    StaggeredAvatars* m_avatars = nullptr;
    QAbstractButton* m_clear = nullptr;
    QLabel* m_empty = nullptr;
    QList<QAbstractButton*> m_chips;
    QStringList m_groups;
};
