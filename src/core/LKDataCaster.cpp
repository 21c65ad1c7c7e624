#include "core/LKDataCaster.h"

namespace LKDataCaster {
namespace {
QList<LKDataReceiver*> dataListeners;
}

void Send(int code, const QVariantList& values) {
    // The count is read again before each call: receivers may register or
    // leave during a delivery.
    for (qsizetype i = 0; i < dataListeners.size(); ++i)
        dataListeners.at(i)->LKDataReceive(code, values);
}

void AddListener(LKDataReceiver* receiver) {
    if (receiver && !dataListeners.contains(receiver))
        dataListeners.append(receiver);
}

void RemoveListener(LKDataReceiver* receiver) {
    const qsizetype at = dataListeners.lastIndexOf(receiver);
    if (at >= 0)
        dataListeners.removeAt(at);
}

QList<LKDataReceiver*> Listeners() {
    return dataListeners;
}

}  // namespace LKDataCaster
