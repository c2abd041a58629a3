#pragma once

#include "widgets/scene_card.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class BookEditorProvider;
class CollapsibleCard;
class LayoutPrefs;
class QAbstractButton;
class QLabel;

/// The overlapping avatar row of the ticked subjects in the closed header:
/// at most five 30-pixel circles 19 apart and a "+n" circle for the rest.
class AssetSubjectAvatars : public QWidget {
    Q_OBJECT
public:
    AssetSubjectAvatars(QList<SubjectAvatar> items, int revision, QWidget* parent = nullptr);

    const QList<SubjectAvatar>& items() const { return m_items; }
    /// Circles drawn, the "+n" circle included.
    int circleCount() const;
    QString moreText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<SubjectAvatar> m_items;
    QList<QImage> m_images;
};

/// "Im Bild enthalten" for the front cover ("cover") or the back cover (any
/// other slot): the book's characters, places and elements as chips in three
/// groups; a tick tells the cover work of the book which subjects the picture
/// shows. The open state is one flag per slot, "editor.assetSubjects.<slot>.expanded",
/// shared by every view of that slot. Holds no ticks itself: every change of
/// the book rebuilds it.
class AssetSubjectsPanel : public QWidget {
    Q_OBJECT
public:
    AssetSubjectsPanel(BookEditorProvider& book, const QString& slot, LayoutPrefs* prefs, QWidget* parent = nullptr);

    /// Moves the panel to another open book.
    void setBook(BookEditorProvider& book);
    static QString storageKey(const QString& slot);

    bool isExpanded() const;
    void toggle();
    /// Reads everything from the book again.
    void refresh();

    CollapsibleCard* card() const { return m_card; }
    /// The header's avatars; null when nothing is ticked.
    AssetSubjectAvatars* avatars() const { return m_avatars; }
    /// The chips in the order shown; each carries its "kind:id" as property "subjectKey".
    QList<QAbstractButton*> chips() const;
    QStringList groupLabels() const { return m_groups; }
    /// The hint of a book without subjects, null otherwise.
    QLabel* emptyText() const { return m_empty; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void fillBody();
    void syncAvatars();

    QPointer<BookEditorProvider> m_book;
    QString m_slot;
    LayoutPrefs* m_prefs;
    CollapsibleCard* m_card = nullptr;
    QWidget* m_body = nullptr;
    AssetSubjectAvatars* m_avatars = nullptr;
    QLabel* m_empty = nullptr;
    QList<QPointer<QAbstractButton>> m_chips;
    QStringList m_groups;
};
