#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

class QLabel;

/// The QR code of `text` (error correction L, automatic version): black
/// modules on white, `side` pixels square plus a white margin of `margin`
/// on every side. A null image when the text cannot be encoded.
QImage remotePairingQrImage(const QString& text, int side = 180, int margin = 12, qreal devicePixelRatio = 1.0);

/// The presentation's pairing view: title, instruction, the QR code of
/// "nuvik-remote:" + code and the code itself in large gold letters that can
/// be selected and copied. A dark bottom sheet without buttons.
class RemotePairingSheet : public QDialog {
    Q_OBJECT
public:
    RemotePairingSheet(const QString& code, QWidget* parent = nullptr);

    const QString& code() const { return m_code; }
    /// The QR picture as shown (with its white margin).
    QImage qrImage() const { return m_qr; }
    QLabel* codeLabel() const { return m_codeLabel; }
    QLabel* titleLabel() const { return m_title; }

private:
    QString m_code;
    QImage m_qr;
    QLabel* m_title = nullptr;
    QLabel* m_codeLabel = nullptr;
};

/// Opens the pairing sheet for `code` at the foot of `parent`'s window and
/// returns at once; the sheet deletes itself once closed.
void showRemotePairingSheet(QWidget* parent, const QString& code);
