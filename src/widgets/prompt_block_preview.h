#pragma once

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

/// Where a hover card of width `cardWidth` goes beside its anchor inside an
/// overlay: above when there is at least as much room above as below.
struct PromptCardPlacement {
    double left = 0;
    bool above = true;
    /// The room chosen, at least 120.
    double maxHeight = 0;
    /// Above: the card's bottom edge; below: its top edge.
    double edge = 0;
    bool operator==(const PromptCardPlacement&) const = default;
};
PromptCardPlacement placePromptCard(QRectF anchor, QSizeF overlay, double cardWidth = 250);

/// The picture file of an asset path ("assets/moods/happy.jpg") beside the program.
QString blockAssetFile(const QString& assetPath);

/// Wraps a chip and shows a card with the block's example picture and texts
/// while the pointer is over it. The card lives in an overlay over the whole
/// window that lets the pointer through, so it never takes the hover away.
class PromptBlockPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 250;

    PromptBlockPreview(QWidget* child, const QString& assetPath, const QString& title, const QString& description,
                       const QString& whenToUse = {}, QWidget* parent = nullptr);
    ~PromptBlockPreview() override;

    void showCard();
    void hideCard();
    /// The shown card, null while hidden.
    QWidget* card() const { return m_card; }
    QWidget* child() const { return m_child; }

    /// The window's overlay for hover cards (made at the first call).
    static QWidget* overlayOf(QWidget* window);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QWidget* m_child;
    QString m_asset;
    QString m_title;
    QString m_description;
    QString m_whenToUse;
    QPointer<QWidget> m_card;
};
