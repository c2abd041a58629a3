#pragma once

#include "screens/subject_manager/reference_lightbox.h"
#include "screens/subject_manager/style_ref_recompute.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class CollapsibleCard;
class HoverImagePreview;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class RoundedThumbFace;
class ValueMenu;

/// Up to five style references as overlapping 34 px squares, 22 px apart,
/// and "+N" for the rest; an absent file shows a placeholder symbol.
class StaggeredStyleRefs : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShown = 5;
    static constexpr int kSquare = 34;
    static constexpr int kStep = 22;

    StaggeredStyleRefs(const std::vector<std::optional<QString>>& files, int imageRevision, QWidget* parent = nullptr);

    /// (n − 1) × 22 + 34 for n squares, 0 for none.
    static int squaresWidth(int count);
    int shownCount() const { return int(m_images.size()); }
    /// "+N" for the files not shown; empty for none.
    QString moreText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::optional<QImage>> m_images;
    int m_more = 0;
    QLabel* m_moreLabel = nullptr;
};

/// One style reference of the tile: the picture (faded with "Deaktiviert"
/// while switched off), the eye that switches it off for generation and a
/// menu to copy it, put it into the tray or remove it. In a locked book only
/// the copy entry remains.
class StyleRefThumb : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 84;

    StyleRefThumb(const SubjectViewContext& context, const QString& name, std::optional<QString> file, bool enabled,
                  QWidget* parent = nullptr);

    QString name() const { return m_name; }
    bool isEnabledForGeneration() const { return m_enabled; }
    /// Null in a locked book.
    QToolButton* eyeButton() const { return m_eye; }
    QToolButton* menuButton() const { return m_menuButton; }
    QLabel* disabledBadge() const { return m_badge; }
    RoundedThumbFace* face() const { return m_face; }
    /// The values of the menu in order ("copy", "ablage", "delete").
    QStringList menuValues() const;
    QFuture<void> runMenuValue(const QString& value);

private:
    void fillMenu(ValueMenu& menu) const;

    SubjectViewContext m_context;
    QString m_name;
    std::optional<QString> m_file;
    bool m_enabled;
    bool m_locked;
    QImage m_image;
    RoundedThumbFace* m_face = nullptr;
    HoverImagePreview* m_hover = nullptr;
    QLabel* m_badge = nullptr;
    QToolButton* m_eye = nullptr;
    QToolButton* m_menuButton = nullptr;
};

/// The content of the archive's tab "Stil": the book's style references in a
/// card that folds to a staggered preview, with "Erzeugen", "Wählen", tray and
/// paste, the switched-off state, and, while a variant image set is active,
/// the recompute of the set's style references. Keeps no state; redraws on
/// every change of the book state.
class StyleReferenceTile : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kCollapseKey = "collapse.styleReference";

    explicit StyleReferenceTile(const SubjectViewContext& context, QWidget* parent = nullptr);

    QFuture<void> generate();
    QFuture<void> pick();
    QFuture<void> fromAblage();
    QFuture<void> paste();
    QFuture<void> recomputeForSet();
    /// How the recompute asks and shows its progress (tests answer it).
    void setRecomputeRun(StyleRefRecomputeRun run) { m_recomputeRun = std::move(run); }

    // Parts, for tests.
    CollapsibleCard* card() const { return m_card; }
    StaggeredStyleRefs* staggered() const { return m_stagger; }
    QPushButton* generateButton() const { return m_generate; }
    QPushButton* pickButton() const { return m_pick; }
    QToolButton* trayButton() const { return m_tray; }
    QToolButton* pasteButton() const { return m_paste; }
    /// Null while no variant set is active.
    QPushButton* recomputeButton() const { return m_recompute; }
    QList<StyleRefThumb*> thumbs() const { return m_thumbs; }
    QLabel* hintLabel() const { return m_hint; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildBody();
    void refresh();
    void fillBody();
    void placeSummary();
    QFuture<void> startGeneration(const QString& prompt);

    SubjectViewContext m_context;
    StyleRefRecomputeRun m_recomputeRun;
    QString m_shownSignature;
    CollapsibleCard* m_card = nullptr;
    QWidget* m_summaryHost = nullptr;
    QHBoxLayout* m_summaryRow = nullptr;
    StaggeredStyleRefs* m_stagger = nullptr;
    QPointer<QWidget> m_body;
    QVBoxLayout* m_bodyColumn = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_generate = nullptr;
    QPushButton* m_pick = nullptr;
    QToolButton* m_tray = nullptr;
    QToolButton* m_paste = nullptr;
    QPushButton* m_recompute = nullptr;
    QList<StyleRefThumb*> m_thumbs;
};
