// Shortens a text to a maximum length by cutting out its middle, never inside a grapheme cluster.
#pragma once

#include <QString>

class StringElider {
public:
    // Lengths count UTF-16 code units, as QString::size does.
    StringElider(int maxLength, int tailLength, QString ellipsis);

    // A text of at most maxLength units comes back unchanged. A longer one becomes its head, the
    // ellipsis and its last tailLength units; head and tail each shrink to the nearest cluster
    // boundary, so a combining mark or a surrogate pair stays whole, and the result never exceeds
    // maxLength when maxLength >= tailLength + the ellipsis's length.
    [[nodiscard]] QString elide(const QString& text) const;

private:
    int maxLength;
    int tailLength;
    QString ellipsis;
};
