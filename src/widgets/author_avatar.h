#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

/// An author's round photo of `size` pixels, or the initials of `name` on a
/// tinted circle when there is no readable photo.
class AuthorAvatar : public QWidget {
    Q_OBJECT
public:
    AuthorAvatar(const QString& photoPath, const QString& name, int size, QWidget* parent = nullptr);

    bool showsPhoto() const { return !m_photo.isNull(); }
    /// Up to two letters: the first letters of the first and the last word, in capitals.
    static QString initialsOf(const QString& name);
    QString initials() const { return m_initials; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_photo;
    QString m_initials;
    int m_size;
};
