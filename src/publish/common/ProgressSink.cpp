/*
 * Supplies one shared sink that ignores every call, so progress can be reported without null
 * checks.
 */
#include "publish/common/ProgressSink.h"

namespace {
class NoProgress : public ProgressSink {
public:
    void setLabel(const QString&) override {}
    void setMaximum(int) override {}
    void setValue(int) override {}
};
}  // namespace

ProgressSink& ProgressSink::none() {
    static NoProgress sink;
    return sink;
}
