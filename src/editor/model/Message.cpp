#include "Message.h"

QVariant Message::Info(int key) const {
    const auto it = info.find(key);
    return it == info.end() ? QVariant() : it->second;
}

QString Message::ToString() const {
    QString text = QStringLiteral("Type: 0x%1\n").arg(quintptr(mType), 0, 16);
    for (const auto& [key, value] : info) {
        QString shown = value.toString();
        if (shown.isEmpty() && value.isValid() && !value.canConvert<QString>())
            shown = QString::fromLatin1(value.typeName());
        text += QString::number(key) + QStringLiteral(": ") + shown + QLatin1Char('\n');
    }
    return text;
}
