#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class AppLocalizations;
class BookEditorProvider;
class QPushButton;
class QToolButton;
struct Project;
struct Scene;

/// The four tool buttons over a design preview's top right corner: texts,
/// shop view, print margins and wrap view. Pressing one emits its signal;
/// the dialog flips its flag and rebuilds.
class PreviewTools : public QWidget {
    Q_OBJECT
public:
    /// The states the buttons show.
    struct Input {
        bool overlays = true;
        bool shopView = false;
        bool guides = false;
        bool wrapView = false;
    };

    explicit PreviewTools(Input input, QWidget* parent = nullptr);
    /// The buttons in column order: texts, shop view, print margins, wrap view.
    QList<QToolButton*> buttons() const { return m_buttons; }

    /// The given tooltip, else the label followed by ": an" or ": aus".
    static QString tooltipFor(const AppLocalizations& t, const QString& label, bool on,
                              const QString& tooltip = QString());

signals:
    void overlaysPressed();
    void shopViewPressed();
    void guidesPressed();
    void wrapViewPressed();

private:
    QToolButton* addTool(bool on, const QString& icon, const QString& label, const QString& tooltip,
                         void (PreviewTools::*pressed)());

    QList<QToolButton*> m_buttons;
};

/// The preview's colours through the Rec.709 luma matrix (alpha kept).
QImage rec709Greyscale(const QImage& image);

/// How small the cover looks in an online shop: a hint and two 120 px wide
/// copies of a fresh bare preview, in colour and in greyscale.
class ShopThumbnails : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThumbWidth = 120;
    /// `buildBare` returns a new bare preview (no heading, no guides) each call.
    explicit ShopThumbnails(std::function<QWidget*()> buildBare, QWidget* parent = nullptr);
    /// The two pictures as shown: colour, then greyscale.
    QImage colourImage() const { return m_colour; }
    QImage greyImage() const { return m_grey; }
    /// A bare preview laid out 320 wide and scaled down to `width`.
    static QImage renderScaled(QWidget* preview, int width);

private:
    QImage m_colour;
    QImage m_grey;
};

/// Pixel sizes of the wrap-cover panel.
struct WrapPanelGeometry {
    double pageWidth = 0;
    double spineWidth = 3;
    /// Font size of the spine title; 0 when the spine is too narrow for it.
    double titleSize = 0;
    bool operator==(const WrapPanelGeometry&) const = default;
};
/// For a cover page of `pageWidthMm` × `pageHeightMm` and a spine of `spineMm`, 120 px high.
WrapPanelGeometry wrapPanelGeometry(double pageWidthMm, double pageHeightMm, double spineMm);
/// "Rückseite · Buchrücken (ca. 12.3 mm) · Cover – …" with one decimal and a decimal point.
QString wrapPanelHint(const AppLocalizations& t, double spineMm);

/// Back cover, spine and front cover side by side as the print service gets
/// them, with the button that regenerates them as one panorama.
class WrapPreviewPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 120;
    /// Pages are decoded at most this wide.
    static constexpr int kMaxDecodeWidth = 600;

    struct Input {
        BookEditorProvider* provider = nullptr;
        /// The dialog's background colour text.
        QString colorHex;
        /// The front draft of the cover dialog; none in the back-cover dialog.
        std::optional<QByteArray> frontSample;
        /// The back draft of the back-cover dialog; none in the cover dialog.
        std::optional<QByteArray> backSample;
        bool busy = false;
        /// Interior pages of the print for the spine estimate; empty: scenes + 4.
        std::function<int(const Project&, const std::vector<Scene>&)> interiorPageCount;
    };

    explicit WrapPreviewPanel(Input input, QWidget* parent = nullptr);
    WrapPanelGeometry geometry() const { return m_geometry; }
    double spineMm() const { return m_spineMm; }
    QPushButton* panoramaButton() const { return m_panorama; }
    /// The row of back, spine and front as drawn at 120 px high.
    QImage rowImage() const { return m_row; }

signals:
    /// "Als Panorama neu erzeugen" while not busy.
    void panoramaRequested();

private:
    WrapPanelGeometry m_geometry;
    double m_spineMm = 0;
    QImage m_row;
    QPushButton* m_panorama = nullptr;
};
