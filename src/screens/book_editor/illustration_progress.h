#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

/// The illustrated share of a book: "Fortschritt" with "3/8 · 38 %" beside
/// it and a slim bar under it.
class IllustrationProgressView : public QWidget {
    Q_OBJECT
public:
    IllustrationProgressView(int illustrated, int total, QWidget* parent = nullptr);

    void setCounts(int illustrated, int total);
    /// The share illustrated / total, 0 without scenes.
    double share() const;
    /// The share in whole percent, rounded to the nearest.
    int percent() const;
    QString label() const;
    QString progressText() const;
    QProgressBar* bar() const { return m_bar; }

    /// "3/8 · 38 %".
    static QString formatProgress(int illustrated, int total);

private:
    int m_illustrated = 0;
    int m_total = 0;
    QLabel* m_label = nullptr;
    QLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
};
