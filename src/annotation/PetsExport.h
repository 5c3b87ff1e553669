#pragma once

#include <string>
#include <vector>

#include "annotation/Layer.h"
#include "lists/NameList.h"

namespace tavlo {

// The gesture/action events in the PETS text format: both name lists, then one line per event
// in the document's event order. Names are written exactly as held.
std::string FormatPetsFile(const NameList& persons, const NameList& gestures,
                           const std::vector<const Layer*>& layers,
                           const std::vector<std::string>& fileNames);

}  // namespace tavlo
