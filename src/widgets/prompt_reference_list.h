#pragma once

#include "providers/book_editor/reference_selection.h"

#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class LayoutPrefs;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

/// The panel of the prompt dialog that shows which reference images go with
/// the request and switches them off and on. The excluded set belongs to the
/// caller and is changed in place; under a style override nothing is sent
/// and the panel is read-only.
class PromptReferenceList : public QWidget {
    Q_OBJECT
public:
    PromptReferenceList(std::vector<ReferenceImageInfo> references, QSet<QString>* excluded, LayoutPrefs* prefs,
                        QWidget* parent = nullptr);

    void setStyleOverride(bool on);
    bool styleOverride() const { return m_styleOverride; }
    bool isActive(const ReferenceImageInfo& info) const;
    int activeCount() const;
    bool isExpanded() const { return m_expanded; }

    /// Flips one image (by its path).
    void toggle(const QString& path);
    /// "Alle aus" when any image is active (all offered paths excluded),
    /// else "Alle an" (the whole set cleared, also paths not offered).
    void toggleAll();
    void toggleExpanded();
    /// Brings title, stack, note and rows up to date with the set.
    void refresh();

    QLabel* titleLabel() const { return m_title; }
    QPushButton* allButton() const { return m_all; }
    QLabel* note() const { return m_note; }
    QWidget* thumbStack() const { return m_stack; }
    QWidget* body() const { return m_body; }
    QList<QCheckBox*> rowBoxes() const { return m_boxes; }

    /// The German label of a reference kind ("Figur" …, "Referenz" for others).
    static QString kindLabel(const QString& kind, const QWidget* context);

signals:
    /// The excluded set changed.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<ReferenceImageInfo> m_refs;
    QSet<QString>* m_excluded;
    LayoutPrefs* m_prefs;
    bool m_styleOverride = false;
    bool m_expanded = false;
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_stack = nullptr;
    QPushButton* m_all = nullptr;
    QToolButton* m_arrow = nullptr;
    QLabel* m_note = nullptr;
    QWidget* m_body = nullptr;
    QList<QWidget*> m_rows;
    QList<QCheckBox*> m_boxes;
};
