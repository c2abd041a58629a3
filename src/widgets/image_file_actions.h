#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

/// Clipboard and save-as for image files, reporting in a snack of the
/// calling window.

/// Puts the image on the system clipboard; false when it cannot be decoded or placed.
bool writeClipboardImage(const QByteArray& bytes);
/// The clipboard's image as PNG bytes, or none.
std::optional<QByteArray> readClipboardImage();

/// Copies the file's image to the clipboard; `label` names it in the success
/// message (empty: "Bild").
void copyImageFileToClipboard(QWidget* context, const std::optional<QString>& file, const QString& label = {});

/// `name` with characters that paths cannot hold replaced by "_", trimmed,
/// "Bild" when empty, plus ".png".
QString suggestedPngName(const QString& name);

/// Asks for a target (`choosePath` stands in for the save dialog in tests;
/// empty means cancelled) and writes the image there as PNG: PNG files are
/// copied byte for byte, other images decoded and written as PNG.
void saveImageFileAsPng(QWidget* context, const std::optional<QString>& file, const QString& name,
                        std::function<QString(QWidget*, const QString& suggested)> choosePath = {});
