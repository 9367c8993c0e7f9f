// The program's command line as `tovanu --help` prints it. Read from argv
// before the application object exists, so it works without any display.
#pragma once

namespace tovanu {

// True when one of the arguments is "--help" or "-h".
bool AsksForUsage(int argc, const char* const* argv);

// Every option the program takes, one per entry, ending with a line break.
const char* UsageText();

}  // namespace tovanu
