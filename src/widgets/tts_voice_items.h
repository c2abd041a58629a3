#pragma once

#include <QString>

class QComboBox;
class QMenu;

/// Fills `box` with the narration voices grouped by kind: a disabled title
/// per group (value "__header_<group>"), then one entry per voice (value its id).
void fillTtsVoiceDropdown(QComboBox* box);

/// Fills `menu` with the grouped voices; `currentVoice` is ticked. Each
/// voice action carries its id as data.
void fillTtsVoicePopup(QMenu* menu, const QString& currentVoice);
