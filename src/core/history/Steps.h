// The undo history beyond one step, a setting: up to 100 steps, each snapshot kept compressed
// (zstd, on a worker thread) within a memory budget, besides the steps that add, delete and
// reorder layers. With one step (the default) the one-step rules of History.h hold unchanged.
#pragma once
#include "document/Document.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaria {

inline constexpr int kMaxHistorySteps = 100;

struct THistorySettings {
    int Steps = 1;                              // 1 ... kMaxHistorySteps
    uint64_t BudgetBytes = uint64_t(1) << 30;   // the snapshots' memory; the oldest steps go first
};

// Chooses the history. Changing it drops every step kept so far.
void SetHistorySettings(TDocument& doc, const THistorySettings& settings);
THistorySettings HistorySettings(const TDocument& doc);

// What the menus show: whether there is a step to undo or redo, and its name ("Move",
// "Picture Frames", ...; empty with the one-step history).
bool CanUndo(const TDocument& doc);
bool CanRedo(const TDocument& doc);
std::string UndoStepName(const TDocument& doc);
std::string RedoStepName(const TDocument& doc);
// The name the next recorded step takes (a command names itself before it records).
void NameNextStep(TDocument& doc, std::string name);

// Steps of the layer list, kept only when more than one step is: layers just added (one step
// for all of them), a layer moved from `from` to its present place, a layer deleted (kept in
// the step, so that Undo puts it back; with one step it is simply freed).
void RecordLayersAdded(TDocument& doc, const std::vector<TPositionedLayer*>& layers);
void RecordLayerMoved(TDocument& doc, TPositionedLayer* layer, int from);
void DeleteLayerRecorded(TDocument& doc, TPositionedLayer* layer);

// Forgets every step (a document opened or made anew).
void ClearHistory(TDocument& doc);

// A point to come back to when a command that recorded its step then fails.
struct THistoryMark {
    TSnapshot Pending;
    std::string Name;
    size_t Depth = 0;
};
THistoryMark MarkHistory(const TDocument& doc);
void RollBackHistory(TDocument& doc, const THistoryMark& mark);

// Memory the kept steps take now, and the step counts (for the tests and the benchmarks).
uint64_t HistoryBytes(const TDocument& doc);
int UndoStepCount(const TDocument& doc);
int RedoStepCount(const TDocument& doc);
// Waits until every snapshot is compressed.
void WaitForHistory(const TDocument& doc);

} // namespace tessaria
