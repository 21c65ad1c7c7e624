/*
 * Stores a message's values as pairs sorted by key, each key once, and finds them by a plain scan,
 * which suits the few values held.
 */
#include "Message.h"

#include <algorithm>

void Message::addInfo(int key, QVariant value) {
    // Senders add the keys in order: most values go at the end.
    if (info.isEmpty() || info.back().first < key) {
        info.emplace_back(key, std::move(value));
        return;
    }
    // Finds the first entry not below key: either the same key, whose value is replaced, or the
    // place that keeps the order.
    auto it = std::lower_bound(info.begin(), info.end(), key,
                               [](const auto& entry, int k) { return entry.first < k; });
    if (it != info.end() && it->first == key)
        it->second = std::move(value);
    else
        info.insert(it, {key, std::move(value)});
}

const QVariant* Message::find(int key) const {
    for (const auto& entry : info)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

const QVariant& Message::Info(int key) const {
    // One shared invalid value, so a reference can be returned for a missing key.
    static const QVariant none;
    const QVariant* value = find(key);
    return value ? *value : none;
}

QString Message::ToString() const {
    QString text = QStringLiteral("Type: 0x%1\n").arg(quintptr(mType), 0, 16);
    for (const auto& [key, value] : info) {
        QString shown = value.toString();
        // A value that has no text form is shown by its type name; an empty string stays blank.
        if (shown.isEmpty() && value.isValid() && !value.canConvert<QString>())
            shown = QString::fromLatin1(value.typeName());
        text += QString::number(key) + QStringLiteral(": ") + shown + QLatin1Char('\n');
    }
    return text;
}
