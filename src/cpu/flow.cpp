// flow.cpp: the flow record's ring (flow.h), written by stopping runs and their callers.
#include "cpu/flow.h"

FlowMark flow_marks[kFlowMarks];
uint64_t flow_mark_count = 0;
