#pragma once

#include <string>
#include <vector>

namespace tavlo::cli {

// Prints "tavlo-cli: <text>" and the usage text to standard error; returns exit status 2.
using UsageErrorFn = int (*)(const std::string& text);

// The commands that work on an annotation file. Each opens FILE.txt as the program's open does
// and returns the exit status: 0 done, 1 the work failed (the program's message on standard
// error, and no output file made from a file that could not be read), 2 bad arguments.
// `args` are the arguments after the command's name.

// "images N", "persons N", ... "events N": what the file holds once read.
int CheckCommand(const std::vector<std::string>& args, UsageErrorFn usageError);
// FILE.txt written again as the program's Save writes it under OUT.txt.
int ResaveCommand(const std::vector<std::string>& args, UsageErrorFn usageError);
// The PETS export of FILE.txt's events to OUT.pet.
int PetsCommand(const std::vector<std::string>& args, UsageErrorFn usageError);
// The masks of every object (or of the objects of one image), one line per file written.
int MasksCommand(const std::vector<std::string>& args, UsageErrorFn usageError);

}  // namespace tavlo::cli
