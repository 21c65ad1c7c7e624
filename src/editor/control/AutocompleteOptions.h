#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <memory>

// A host's completions for the word at a field's caret. The host fills
// Options (in list order) and LongestCommonPrefix; the field fills Prefix
// (the word, dots included) and CurrentPathComponent (the part after its
// last ".").
class AutocompleteOptions {
public:
    QString Prefix;
    QString LongestCommonPrefix;
    QStringList Options;
    QString CurrentPathComponent;
};

// The field's reply to the suggestion pop-up travels in a message.
Q_DECLARE_METATYPE(std::shared_ptr<AutocompleteOptions>)
