#pragma once

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_tray_controller.h"
#include "records/tables.h"
#include "screens/subject_manager/reference_lightbox.h"

#include <QFuture>
#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class AddReferenceTile;
class HoverImagePreview;
class QLabel;
class QPushButton;
class RoundedThumbFace;

/// "Standard" for no active set or a blank name, else the active set's name.
QString activeSetDisplayName(const BookEditorProvider& book);

/// What a subject's gallery shows while the active image set holds none of
/// its pictures: its best picture of another set, faded, with that set's
/// name, to be taken over unchanged or redrawn in the active set's style;
/// without any picture elsewhere only the add tile and the label. Reloads on
/// every new reference revision.
class ElsewhereReference : public QWidget {
    Q_OBJECT
public:
    ElsewhereReference(const SubjectViewContext& context, const QString& kind, const QString& id,
                       const QString& label, QWidget* parent = nullptr);

    /// "elsewhere-" + subject id + "-" + reference revision of the loaded list.
    QString identity() const;
    bool isBusy() const { return m_busy; }
    /// The offered picture of another set, none while there is none.
    std::optional<ReferenceImage> offered() const;
    QString offeredSetName() const;

    /// Copies the offered picture into the active set.
    QFuture<void> adopt();
    /// Asks, then has the offered picture redrawn in the active set's style.
    QFuture<void> restyle();
    void reload();

    // Parts, for tests.
    AddReferenceTile* addTile() const { return m_addTile; }
    QLabel* emptyLabel() const { return m_empty; }
    QLabel* setLine() const { return m_setLine; }
    QPushButton* adoptButton() const { return m_adopt; }
    /// Null while the restyle is not offered.
    QPushButton* restyleButton() const { return m_restyle; }
    QLabel* busyLabel() const { return m_busyText; }
    RoundedThumbFace* picture() const { return m_face; }

private:
    /// The restyle once it was confirmed.
    QFuture<void> startRestyle(const ReferenceImage& offeredRef);
    void rebuild();
    void setBusy(bool busy);
    bool restyleOffered() const;

    SubjectViewContext m_context;
    QString m_kind;
    QString m_id;
    QString m_label;
    int m_loadedEpoch = -1;
    int m_requestedEpoch = -1;
    bool m_busy = false;
    std::vector<BookTrayController::ReferenceElsewhere> m_items;
    QImage m_image;
    AddReferenceTile* m_addTile = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_offer = nullptr;
    RoundedThumbFace* m_face = nullptr;
    HoverImagePreview* m_hover = nullptr;
    QLabel* m_setLine = nullptr;
    QPushButton* m_adopt = nullptr;
    QPushButton* m_restyle = nullptr;
    QWidget* m_busyRow = nullptr;
    QLabel* m_busyText = nullptr;
};
