#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

/// The two runs of the wordmark: the first two letters of `name`, and the
/// rest, whose first blank becomes a line break when `twoLines` is set.
struct WordmarkRuns {
    QString accentRun;
    QString inkRun;
};
WordmarkRuns wordmarkRuns(const QString& name, bool twoLines);

/// The display name "Bilvaro" as a two-coloured logotype: "Bi" in the accent
/// colour (the theme's primary when none is given), the rest in the ink
/// colour (the theme's on-surface when none is given).
class AppWordmark : public QWidget {
    Q_OBJECT
public:
    explicit AppWordmark(double size = 28, std::optional<QColor> color = std::nullopt,
                         std::optional<QColor> accent = std::nullopt, bool twoLines = false,
                         QWidget* parent = nullptr);

    QColor inkColor() const;
    QColor accentColor() const;
    WordmarkRuns runs() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont runFont(int weight) const;

    double m_size;
    std::optional<QColor> m_color;
    std::optional<QColor> m_accent;
    bool m_twoLines;
};
