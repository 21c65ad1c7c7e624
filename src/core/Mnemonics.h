#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QMenu;

// Keyboard mnemonics ("&" before a letter) for captions shown together (the
// buttons of one box, the items of one menu).

// The mnemonic letter of a caption in lower case, or a null QChar ("&&" is a
// plain "&").
QChar mnemonicOf(const QString& caption);

// The captions, each without a mnemonic given one that no other caption of
// the list uses: a word's first letter where one is free, else any free
// letter or digit. Captions that have one keep it.
QStringList withMnemonics(const QStringList& captions);

// Gives each button without a mnemonic a letter that none of the others
// uses (buttons shown together in one window).
void markMnemonics(const QList<QAbstractButton*>& buttons);

// Gives the menu's entries that have none a letter unique in the menu. An
// entry marked here before is marked anew, so a menu whose entries change
// (and an entry shown in several menus) stays unique where it is shown:
// call it when the menu is about to show.
void markMnemonics(QMenu* menu);

// Marks the menu each time it is about to show.
void markMnemonicsOnShow(QMenu* menu);
