#pragma once

#include "models/ai_records.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class BookEditorProvider;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

/// Where an item of the list asks to go: the scene and, when the annotation
/// has a start, the offset to show.
struct AnnotationListTarget {
    QString sceneId;
    std::optional<int> offset;
};

/// "Lektoratsliste": the annotations of every scene of the open book,
/// filtered by status (first "Offen") and category (first all). Items resolve,
/// discard or reopen their annotation; a tap elsewhere on an item closes the
/// dialog with that item as its target. The content follows every change
/// of the book.
class AnnotationListDialog : public QDialog {
    Q_OBJECT
public:
    explicit AnnotationListDialog(BookEditorProvider& book, QWidget* parent = nullptr);

    void setStatusFilter(std::optional<AnnotationStatus> status);
    void setCategoryFilter(std::optional<ProofCategory> category);
    std::optional<AnnotationStatus> statusFilter() const { return m_status; }
    std::optional<ProofCategory> categoryFilter() const { return m_category; }
    /// Closes the dialog with the annotation's scene as the target.
    void openItem(const QString& sceneId, const QString& annotationId);
    std::optional<AnnotationListTarget> target() const { return m_target; }

    QLabel* summaryLabel() const { return m_summary; }
    QLabel* emptyLabel() const { return m_empty; }
    QComboBox* categoryBox() const { return m_categoryBox; }
    /// The chips "Alle", "Offen", "Erledigt", "Verwerfen".
    QList<QPushButton*> statusChips() const { return m_chips; }
    /// The shown items, in order.
    QList<QWidget*> items() const { return m_items; }

signals:
    /// The dialog closed with a tapped item: its scene is to be opened.
    void sceneChosen(const AnnotationListTarget& target);

private:
    void rebuild();
    QWidget* makeItem(const QString& sceneId, int number, const SceneAnnotation& annotation, QWidget* parent);

    BookEditorProvider& m_book;
    std::optional<AnnotationStatus> m_status = AnnotationStatus::open;
    std::optional<ProofCategory> m_category;
    std::optional<AnnotationListTarget> m_target;

    QWidget* m_filters = nullptr;
    QList<QPushButton*> m_chips;
    QComboBox* m_categoryBox = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_scroll = nullptr;
    QVBoxLayout* m_list = nullptr;
    QList<QWidget*> m_items;
};

/// Opens the list window-modally over `context` and returns it at once, for
/// the caller to connect `sceneChosen`; it deletes itself once closed.
AnnotationListDialog* showAnnotationListDialog(QWidget* context, BookEditorProvider& book);
