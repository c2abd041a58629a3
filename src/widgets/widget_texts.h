#pragma once

#include "l10n/app_localizations.h"

#include <QColor>

class QDialogButtonBox;
class QObject;
class QWidget;

/// The German texts of the nearest catalogue scope above `object`, or the
/// built-in German catalogue for views shown outside the root view.
const AppLocalizations& uiTexts(const QObject* object);

/// Colour roles of the theme as the palette of `w` carries them.
namespace uicolor {
QColor primary(const QWidget* w);
QColor error(const QWidget* w);
/// Text on a surface filled with the error colour.
QColor onError(const QWidget* w);
/// Secondary text (hints, captions).
QColor muted(const QWidget* w);
QColor outlineVariant(const QWidget* w);
QColor surface(const QWidget* w);
QColor text(const QWidget* w);
/// `c` with the given opacity.
QColor withAlpha(QColor c, double opacity);
/// `over` painted with its own opacity onto the opaque `under`.
QColor onto(const QColor& under, const QColor& over);
/// `ink` made just dark enough (on a light `background`) or light enough (on
/// a dark one) to be read as text: a contrast of at least `ratio`, same hue.
QColor readableOn(const QColor& ink, const QColor& background, double ratio = 4.5);
} // namespace uicolor

/// Puts `child` into `host` as its only content, edge to edge.
void setSoleChild(QWidget* host, QWidget* child);

/// Puts the Tab stops `last` (a dialog's buttons, in their own Tab order)
/// after every Tab stop under `content`: controls made again after the
/// buttons would otherwise join the Tab chain behind them.
void tabAfter(QWidget* content, const QList<QWidget*>& last);
/// The same for the buttons of `buttons`, in the order the box shows them;
/// nothing without a box.
void tabAfter(QWidget* content, const QDialogButtonBox* buttons);

class QLabel;
/// The title line of a dialog (plain text, 20 pixels, extra-bold).
QLabel* dialogHeading(const QString& title, QWidget* parent);
