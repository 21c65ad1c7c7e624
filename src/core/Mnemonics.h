#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// Keyboard mnemonics ("&" before a letter) for captions shown together (the
// buttons of one box, the items of one menu).

// The mnemonic letter of a caption in lower case, or a null QChar ("&&" is a
// plain "&").
QChar mnemonicOf(const QString& caption);

// The captions, each without a mnemonic given one that no other caption of
// the list uses: a word's first letter where one is free, else any free
// letter or digit. Captions that have one keep it.
QStringList withMnemonics(const QStringList& captions);
