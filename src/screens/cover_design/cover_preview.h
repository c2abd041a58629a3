#pragma once

#include "screens/cover_design/cover_design_state.h"
#include "screens/cover_design/design_frame.h"
#include "utils/cover_ink.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

/// Guide values of the front-cover preview for a cover page `widthMm` wide,
/// a bleed of `bleedMm` and the print-guide mode.
struct CoverGuideValues {
    designframe::PrintGuides guides;
    /// Width of the background frame around the fitted picture, as a fraction of the page ("pdf" with bleed).
    double frameFraction = 0;
    bool operator==(const CoverGuideValues&) const = default;
};
CoverGuideValues coverGuideValues(double widthMm, double bleedMm, const QString& printGuideMode);

/// Width / height of the book's page format, 1 when the height is 0.
double coverAspectOf(const Project& project);

/// One text of the preview in its grid cell (-1: not shown).
struct CoverPreviewText {
    int cell = -1;
    QString text;
    bool isTitle = false;
};

/// What the live cover preview draws.
struct CoverPreviewInput {
    QImage picture;
    QColor background;
    double aspect = 1;
    bool showTexts = true;
    QString textColor;
    std::optional<coverink::CellLuminances> luminances;
    bool shadow = false;
    double scrim = 0;
    QString align;
    QString fontFamily;
    QList<CoverPreviewText> texts;
    bool guidesShown = false;
    CoverGuideValues guides;
};

/// The live front-cover preview, 320 px wide: the draft or cover picture
/// (else the background colour), the shown texts in their cells with their
/// darkening and automatic or fixed colour, and the print guides.
class CoverPreviewView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;

    explicit CoverPreviewView(CoverPreviewInput input, QWidget* parent = nullptr);

    const CoverPreviewInput& input() const { return m_in; }
    void setLuminances(const std::optional<coverink::CellLuminances>& grid);
    void setScrim(double scrim);
    /// Whether the text in `cell` is drawn dark.
    bool textIsDark(int cell) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CoverPreviewInput m_in;
};

/// The 5 × 5 grid placer of the custom layout: choose a text, then a cell;
/// "Aus" hides the chosen text.
class CoverGridPlacer : public QWidget {
    Q_OBJECT
public:
    CoverGridPlacer(std::function<int(CoverElement)> cellOf, std::function<void(CoverElement, int)> setCell,
                    std::function<QString(CoverElement)> labelOf, const QString& offLabel, CoverElement& chosen,
                    QWidget* parent = nullptr);

    void choose(CoverElement element);
    void tapCell(int cell);
    CoverElement chosen() const { return m_chosen; }

private:
    void refresh();

    std::function<int(CoverElement)> m_cellOf;
    std::function<void(CoverElement, int)> m_setCell;
    std::function<QString(CoverElement)> m_labelOf;
    /// Kept by the owner, so the choice outlives a rebuild of the placer.
    CoverElement& m_chosen;
    QList<QWidget*> m_chips;
    QList<QWidget*> m_cells;
    QWidget* m_off = nullptr;
};
