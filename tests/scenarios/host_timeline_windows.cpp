// The DLL's copies into and deletions from data reach the timeline through File_Changed, told
// by the recorders in its import table as they happen: there is nothing to watch.
#include "host_timeline.h"

HostTimeline::HostTimeline() = default;

HostTimeline::~HostTimeline() = default;

void HostTimeline::Begin_Call() {}

void HostTimeline::Record_Data_Changes() {}
