#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ExportTestTools.h"

namespace tavlo::test {

// An annotation as ELAN would place it: its tier, times in milliseconds, value.
struct Span {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    std::string value;
    std::string cveRef;
};

using Tiers = std::map<std::string, std::vector<Span>>;

// Checks what ELAN relies on when it opens the document and returns the annotations by tier,
// with tier ids in document order in `tierOrder`:
// - the children of ANNOTATION_DOCUMENT and HEADER come in the order of the EAF 3.0 schema;
// - time slot and annotation ids are unique in one id space, tier ids among the tiers;
// - every referenced time slot, tier, linguistic type, constraint, vocabulary, entry and
//   language exists, and a parent tier comes before its dependents;
// - time slots are listed by time and every annotation has a length;
// - an annotation of an Included_In tier lies inside an annotation of its parent tier.
// A failure is reported through the test framework.
Tiers CheckDocument(const XmlElement& root, std::vector<std::string>* tierOrder = nullptr);

}  // namespace tavlo::test
