// Between the one-step history (History.cpp) and the longer one (Steps.cpp): how a recording
// operation enters the stack and how the stack runs the one-step rules. Private to history/.
#pragma once
#include "document/Document.h"

#include <cstdint>

namespace tessaria {

// Around each recording operation. `comingBytes`: the size of the snapshot about to be taken,
// counted against the budget before it is copied.
void BeforeRecording(TDocument& doc, uint64_t comingBytes = 0);
void AfterRecording(TDocument& doc);
// Undo and Redo of the longer history.
void StackUndo(TDocument& doc);
void StackRedo(TDocument& doc);
// The one-step rules, which the stack runs one snapshot at a time.
void OneStepUndo(TDocument& doc);
void OneStepRedo(TDocument& doc);

} // namespace tessaria
