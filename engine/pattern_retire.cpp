/*
 * Owns the patterns given to retire until reclaim or the destructor deletes them.
 */
#include "engine/pattern_retire.h"

PatternRetireList::~PatternRetireList() {
    for (Entry& e : m_entries)
        delete e.pattern;
}

void PatternRetireList::retire(Pattern* pattern) {
    if (pattern)
        m_entries.push_back(Entry{pattern, 0, false});
}
