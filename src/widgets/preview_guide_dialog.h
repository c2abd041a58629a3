#pragma once

#include "models/prompt_choices.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class AppLocalizations;
class LayoutPrefs;
class QToolButton;

/// One card of a picture guide: the position of its enum value, the German
/// label, the card text, the usage hint (empty for none) and the asset path
/// of its example picture ("assets/weather/sunny.jpg").
struct GuideItem {
    int index = 0;
    QString label;
    QString text;
    QString hint;
    QString picture;
};

/// The cards of each building block's guide, in the enum's order.
QList<GuideItem> weatherGuideItems(const AppLocalizations& l);
QList<GuideItem> dayTimeGuideItems(const AppLocalizations& l);
QList<GuideItem> expressionGuideItems(const AppLocalizations& l);
QList<GuideItem> moodGuideItems(const AppLocalizations& l);
QList<GuideItem> shotSizeGuideItems(const AppLocalizations& l);
QList<GuideItem> perspectiveGuideItems(const AppLocalizations& l);

/// The full-screen body of a guide: a back arrow and the title, the intro,
/// then one card per item. A tap on a card closes the surrounding modal with
/// the card's index; the back arrow, Escape and Ctrl+Backspace close it with
/// nothing.
class PreviewGuideScreen : public QWidget {
    Q_OBJECT
public:
    PreviewGuideScreen(const QString& title, const QString& intro, QList<GuideItem> items,
                       std::optional<int> current, QWidget* parent = nullptr);
    ~PreviewGuideScreen() override;

    QWidget* card(int position) const { return m_cards.value(position); }
    int cardCount() const { return int(m_cards.size()); }
    QWidget* backButton() const { return m_back; }
    /// Closes with the item's index (the modal's result).
    void choose(int index);
    /// Closes without a result.
    void goBack();

signals:
    /// For a guide shown outside a modal: the chosen index, or none.
    void closed(std::optional<int> index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QWidget*> m_cards;
    QWidget* m_back = nullptr;
    bool m_done = false;
};

/// Where a guide's modal lies: over the full-window layer that `context` is
/// in, else over its window; null without a window.
QWidget* guideHostOf(QWidget* context);
/// The top bar of a guide screen: the back arrow ("guideBack", the platform's
/// back tooltip), handed out through `backButton` for the screen to connect,
/// and the title ("guideTitle").
QWidget* guideTopBar(QWidget* screen, const QString& title, QToolButton** backButton);
/// Whether `event` sent to `watched` closes the shown guide `screen`:
/// Ctrl+Backspace or Escape inside its window.
bool isGuideCloseKey(const QWidget* screen, QObject* watched, QEvent* event);

/// What a guide hands its answer to once it closed: the tapped value, or
/// none when it was left another way.
template <class T>
using GuideAnswer = std::function<void(std::optional<T>)>;

/// Opens a guide as the modal screen `key` (at most 900 × 720, the size kept
/// per key) over the window of `context` and returns at once; `done` gets
/// the tapped item's index once it closed (at once, none, without a window),
/// never once `context` is gone.
void openPreviewGuide(QWidget* context, LayoutPrefs* prefs, const QString& intro, QList<GuideItem> items,
                      std::optional<int> current, const QString& key, const QString& title, GuideAnswer<int> done);

void openWeatherGuide(QWidget* context, std::optional<Weather> current, LayoutPrefs* prefs,
                      GuideAnswer<Weather> done);
void openDayTimeGuide(QWidget* context, std::optional<DayTime> current, LayoutPrefs* prefs,
                      GuideAnswer<DayTime> done);
void openExpressionGuide(QWidget* context, std::optional<FaceExpression> current, LayoutPrefs* prefs,
                         GuideAnswer<FaceExpression> done);
void openMoodGuide(QWidget* context, std::optional<Mood> current, LayoutPrefs* prefs, GuideAnswer<Mood> done);
void openShotSizeGuide(QWidget* context, std::optional<ShotSize> current, LayoutPrefs* prefs,
                       GuideAnswer<ShotSize> done);
void openPerspectiveGuide(QWidget* context, std::optional<Perspective> current, LayoutPrefs* prefs,
                          GuideAnswer<Perspective> done);

/// The guide of a prompt block over wire names, the form the prompt composer
/// opens it in (`PromptBlockGuides::openBlockGuide`); none, at once, for the
/// style block.
void openBlockGuideFor(QWidget* context, PromptBlock block, const std::optional<QString>& current,
                       LayoutPrefs* prefs, GuideAnswer<QString> done);
