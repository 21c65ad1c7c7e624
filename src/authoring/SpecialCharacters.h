#pragma once

#include <QList>
#include <QString>

// One row of the special-characters palette: the character as shown, its
// named entity reference and its numeric character reference.
struct SpecialCharacter {
    QString shown;
    QString named;    // "&eacute;"
    QString numeric;  // "&#233;"
};

namespace SpecialCharacters {

// The 32 symbol rows, in palette order.
const QList<SpecialCharacter>& symbols();
// The 56 accented-letter rows, in palette order.
const QList<SpecialCharacter>& accents();

}  // namespace SpecialCharacters
