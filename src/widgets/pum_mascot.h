#pragma once

#include "widgets/pum_drawing.h"

#include <QStringList>
#include <QWidget>

class AppLocalizations;
class QLabel;
class SettingsProvider;

/// The mascot drawn into a `size` × `size` square.
class PumMascot : public QWidget {
    Q_OBJECT
public:
    explicit PumMascot(double size, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
};

/// The eight usage tips, in order.
QStringList pumTips(const AppLocalizations& l);

/// The home screen's card in which the mascot gives one of eight tips; hidden
/// in windows narrower than 600 pixels and while the tip setting is off.
class PumTipCard : public QWidget {
    Q_OBJECT
public:
    PumTipCard(int seed, SettingsProvider* settings, QWidget* parent = nullptr);

    int tipIndex() const { return m_index; }
    QString tipText() const;
    /// Whether the card shows (window width and setting).
    bool isShown() const { return m_shown; }
    void nextTip();
    void hideForGood();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    int m_seed;
    SettingsProvider* m_settings;
    int m_index = 0;
    bool m_indexSet = false;
    bool m_shown = false;
    QWidget* m_body = nullptr;
    QLabel* m_tip = nullptr;
    QWidget* m_watchedWindow = nullptr;
};
