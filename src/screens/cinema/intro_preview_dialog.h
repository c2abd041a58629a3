#pragma once

#include "models/cinema_settings.h"
#include "utils/timer_source.h"

#include <QWidget>
#include <chrono>
#include <memory>

class AnimationClock;
class AppLocalizations;
class QDialog;

/// The preview's sample: the trimmed text, the default sentence when that is
/// empty, cut to 130 characters and "…" when longer.
QString introPreviewText(const QString& sampleText, const AppLocalizations& texts);
/// One loop of the preview: 6 s shimmer, 4 s sparkle, 3 s golden initial,
/// 3.2 s typewriter, 2.4 s for the rest.
std::chrono::milliseconds introPreviewPeriod(IntroEffect effect);
/// The one-shot poses play in the first 30 % of the loop (ease-out) and hold.
double introPreviewPoseProgress(double t);
/// Characters typed at loop value t: typing takes 80 % of the loop.
int introPreviewTypedCount(double t, int length);

/// The chosen intro effect playing in a loop on a sample: a text, or a
/// neutral picture card. Golden initial and typewriter always show text.
class IntroEffectPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    static constexpr int kHeight = 240;

    IntroEffectPreview(IntroEffect effect, bool asText, const QString& sampleText,
                       TimerSource& timers = TimerSource::system(), QWidget* parent = nullptr);
    ~IntroEffectPreview() override;

    IntroEffect effect() const { return m_effect; }
    /// The text the preview shows (see introPreviewText).
    const QString& text() const { return m_text; }
    /// True when the subject is the sample text.
    bool showsText() const { return m_showsText; }
    AnimationClock& clock() const { return *m_clock; }
    /// The view playing the effect.
    QWidget* effectView() const { return m_effectView; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeSubject(QWidget* parent);
    void onClock();

    IntroEffect m_effect;
    bool m_showsText;
    QString m_text;
    std::unique_ptr<AnimationClock> m_clock;
    QWidget* m_effectView = nullptr;
};

/// Opens the preview dialog (title: the effect's label, one "Schließen"
/// button) and returns at once; the dialog deletes itself when closed.
QDialog* showIntroEffectPreview(QWidget* parent, IntroEffect effect, bool asText, const QString& sampleText,
                                TimerSource& timers = TimerSource::system());
