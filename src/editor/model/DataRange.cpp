/*
 * Sets a range's length through a notifying hook and tests positions, the end excluded.
 */
#include "DataRange.h"

DataRange::DataRange(int offset, int length) : offset(offset) {
    // A subclass's LengthChanged does not run from here: its part is not yet constructed.
    setLength(length);
}

DataRange::DataRange() : DataRange(0, 0) {}

void DataRange::setLength(int value) {
    mLength = value;
    LengthChanged();
}

bool DataRange::inRange(int position) const {
    return offset <= position && position < offset + mLength;
}
