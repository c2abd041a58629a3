#pragma once

#include <QString>

class QHBoxLayout;
class QToolButton;
class QWidget;

/// The top bar of a full-window screen: a close button, handed out through
/// `closeButton` for the screen to connect, then the title in bold at 1.3
/// times the screen's font size, taking the free width. The screen adds its
/// own buttons behind and puts the bar into its layout.
QHBoxLayout* screenTitleBar(QWidget* screen, const QString& title, const QString& closeTip,
                            QToolButton** closeButton);
